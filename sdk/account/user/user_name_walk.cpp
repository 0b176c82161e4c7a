#include <stdlib.h>

#include "orva/error.h"
#include "orva/user.h"
#include "user_internal.h"

int UserINameWalk(ORVAUSERDB *pDb, int (*pfnEach)(char *szKey, char *szLine, void *pCtx), void *pCtx,
                  const char *szSrc, int line)
{
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    int count = 0;
    int ret = -1;
    OLIBCBdbCursorSetType(pDb->pPWDName, OLIB_BDB_CURSOR_FIRST);
    for (;;) {
        if (OLIBCBdbCursorGet(pDb->pPWDName, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                ret = count;
            } else {
                OLIBCErrSetEx(ORVA_ERR_CURSOR_ENUM, szSrc, line);
            }
            break;
        }
        char *szKey = UserIValueText(pKey, cbKey);
        char *szLine = szKey == nullptr ? nullptr : UserIValueText(pValue, cbValue);
        if (szLine == nullptr) {
            free(szKey);
            break;
        }
        const int each = pfnEach(szKey, szLine, pCtx);
        free(szKey);
        free(szLine);
        if (each < 0) {
            break;
        }
        count += each;
    }
    OLIBCBdbCursorSetType(pDb->pPWDName, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    return ret;
}
