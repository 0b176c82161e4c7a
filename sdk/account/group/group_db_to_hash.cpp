/*
 * Copies the records of one database file into a string hash the caller has already created, key
 * text to value text.
 */
#include <stdlib.h>

#include "group_dump_internal.h"
#include "orva/errcheck.h"

int GroupDBToHash(OLIBBDB *pFile, OLIBSZHASH **ppHash)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pFile && ((void *)0) != ppHash && ((void *)0) != *ppHash, -1);
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit done([&] {
        OLIBCBdbCursorSetType(pFile, OLIB_BDB_CURSOR_NEXT);
        OLIBCBdbFree(pKey);
        OLIBCBdbFree(pValue);
    });
    // FIRST serves the opening read only; the cursor must be on NEXT before the loop, which stores
    // the record already fetched and then reads on.
    if (OLIBCBdbCursorSetType(pFile, OLIB_BDB_CURSOR_FIRST) != 0 ||
        OLIBCBdbCursorGet(pFile, 1, &pKey, &cbKey, &pValue, &cbValue) != 0 ||
        OLIBCBdbCursorSetType(pFile, OLIB_BDB_CURSOR_NEXT) != 0) {
        return -1;
    }
    do {
        // Stored texts are not trusted to hold their NUL.
        char *szKey = UserIValueText(pKey, cbKey);
        char *szValue = szKey != nullptr ? UserIValueText(pValue, cbValue) : nullptr;
        // A record whose key or value gave no text is passed over, and the walk goes on.
        if (szValue != nullptr) {
            OLIBCSzHashSetValue(ppHash, szKey, szValue);
        }
        free(szKey);
        free(szValue);
    } while (OLIBCBdbCursorGet(pFile, 1, &pKey, &cbKey, &pValue, &cbValue) == 0);
    return 0;
}
