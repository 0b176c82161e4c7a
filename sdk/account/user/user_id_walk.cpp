/*
 * Walks an id database from its first record and hands each value to a callback as text. Returns 1
 * at the end, also for an empty database; a callback result of 0 or less stops the walk and is
 * returned.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_internal.h"

int UserIIdWalk(OLIBBDB *pId, int (*pfnEach)(const char *szUpper, void *pCtx), void *pCtx)
{
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit done([&] {
        OLIBCBdbCursorSetType(pId, OLIB_BDB_CURSOR_NEXT);
        OLIBCBdbFree(pKey);
        OLIBCBdbFree(pValue);
    });
    if (OLIBCBdbCursorSetType(pId, OLIB_BDB_CURSOR_FIRST) != 0) {
        return -1;
    }
    for (;;) {
        if (OLIBCBdbCursorGet(pId, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            return OLIBCErrGet() == ORVA_ERR_DB_END ? 1 : -1;
        }
        OLIBCBdbCursorSetType(pId, OLIB_BDB_CURSOR_NEXT);
        char *szUpper = UserIValueText(pValue, cbValue);
        if (szUpper == nullptr) {
            return -1;
        }
        const int each = pfnEach(szUpper, pCtx);
        // The text lives only during the call, so a callback must copy what it keeps.
        free(szUpper);
        if (each <= 0) {
            return each;
        }
    }
}
