#include "orva/errcheck.h"
#include "share_internal.h"

extern "C" int ORVAShareDBGetByAttrStr(ORVASHAREDB *pShareDb, const char *szShareAttr, int type, ORVASHARE **ppShare)
{
    ORVA_CHECK_ARG(((void *)0) != pShareDb, -1);
    ORVA_CHECK_ARG(((void *)0) != szShareAttr, -1);
    ORVA_CHECK_ARG(NULL != ppShare, -1);
    ORVA_CHECK_ARG_QUIET(pShareDb->pDb != nullptr && type == ORVA_SHARE_ATTR_PATH, -1);
    // From the first key whatever the handle read before: the first match in
    // key order is the answer.
    if (OLIBCBdbCursorSetType(pShareDb->pDb, OLIB_BDB_CURSOR_FIRST) != 0) {
        return -1;
    }
    while (ORVAShareDBCursorGet(pShareDb, ppShare) == 0) {
        if (ShareAttrMatch(*ppShare, szShareAttr, type)) {
            return 0;
        }
    }
    // A record that cannot be read is a failure, not "no share".
    if (OLIBCErrGet() == ORVA_ERR_DB_END) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
    }
    return -1;
}
