/*
 * Drives a cursor over a cache file and passes each record to a callback as two texts. The result
 * starts at -1 and becomes the count only when the cursor reports the end, so every other way out
 * of the loop is a failure.
 */
#include <stdlib.h>

#include "orva/error.h"
#include "account_internal.h"
#include "user/user_internal.h"

int AccountIFileWalk(OLIBBDB *pFile, int (*pfnEach)(char *szKey, char *szLine, void *pCtx), void *pCtx,
                     const char *szSrc, int line)
{
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    int count = 0;
    int ret = -1;
    OLIBCBdbCursorSetType(pFile, OLIB_BDB_CURSOR_FIRST);
    for (;;) {
        if (OLIBCBdbCursorGet(pFile, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                ret = count;
            } else {
                OLIBCErrSetEx(ORVA_ERR_CURSOR_ENUM, szSrc, line);
            }
            break;
        }
        // A first record that is not reserved (a name sorting before "#")
        // leaves the cursor at "first": the walk goes on forwards.
        OLIBCBdbCursorSetType(pFile, OLIB_BDB_CURSOR_NEXT);
        char *szKey = UserIValueText(pKey, cbKey);
        char *szLine = szKey == nullptr ? nullptr : UserIValueText(pValue, cbValue);
        // Either conversion may have failed; free accepts the null key.
        if (szLine == nullptr) {
            free(szKey);
            break;
        }
        const int each = pfnEach(szKey, szLine, pCtx);
        // The texts belong to this loop, so the callback must copy what it keeps.
        free(szKey);
        free(szLine);
        if (each < 0) {
            break;
        }
        count += each;
    }
    // Needed when the first fetch fails, which leaves the cursor type at "first".
    OLIBCBdbCursorSetType(pFile, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    return ret;
}
