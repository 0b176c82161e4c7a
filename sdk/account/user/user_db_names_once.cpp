#include <stdlib.h>

#include <set>
#include <string>

#include "orva/errcheck.h"
#include "orva/user_files.h"
#include "user_internal.h"

extern "C" int ORVAUserDBNamesOnce(ORVAUSERDB *pDb)
{
    ORVA_CHECK_ARG(((void *)0) != pDb && ((void *)0) != pDb->pPWDUID, -1);
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit done([&] {
        OLIBCBdbCursorSetType(pDb->pPWDUID, OLIB_BDB_CURSOR_NEXT);
        OLIBCBdbFree(pKey);
        OLIBCBdbFree(pValue);
    });
    if (OLIBCBdbCursorSetType(pDb->pPWDUID, OLIB_BDB_CURSOR_FIRST) != 0) {
        return -1;
    }
    std::set<std::string> seen;
    for (;;) {
        if (OLIBCBdbCursorGet(pDb->pPWDUID, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            return OLIBCErrGet() == ORVA_ERR_DB_END ? 1 : -1;
        }
        OLIBCBdbCursorSetType(pDb->pPWDUID, OLIB_BDB_CURSOR_NEXT);
        char *szUpper = UserIValueText(pValue, cbValue);
        if (szUpper == nullptr) {
            return -1;
        }
        orva::ScopeExit freeUpper([&] { free(szUpper); });
        // Every uid record is a line of /etc/passwd; the other files hold
        // one record per name, so a dump would write the later line twice
        // and lose the earlier one.
        if (UserINameKind(szUpper) == ORVA_ACCOUNT_KIND_LOCAL && !seen.insert(szUpper).second) {
            ORVA_LOG("user [%s] stands on more than one line of %s", szUpper, USER_PASSWD_PATH);
            ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
            return 0;
        }
    }
}
