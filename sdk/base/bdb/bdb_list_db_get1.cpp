/*
 * Reads a string list by building the key from its name, getting the stored block and unpacking
 * it. A failure at any of these steps gives null, and the key and the block are freed either way.
 */
#include <stdlib.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" OLIBSZLIST *OLIBCListDBGet1(OLIBBDB *pDb, const char *szName, int fReserved)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, nullptr);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szName, nullptr);
    size_t cbKey = 0;
    char *szKey = OLIBCBdbIListKey(szName, fReserved, &cbKey);
    if (szKey == nullptr) {
        return nullptr;
    }
    // Starts as null, so a key that is not found leaves nothing to free.
    void *pValue = nullptr;
    size_t cbValue = 0;
    OLIBSZLIST *pslList = nullptr;
    if (OLIBCBdbGet(pDb, szKey, cbKey, &pValue, &cbValue) == 0) {
        // A stored block is checked by the unpacking, not trusted.
        pslList = OLIBCListDBUnpack(pValue, cbValue);
    }
    OLIBCBdbFree(pValue);
    free(szKey);
    return pslList;
}
