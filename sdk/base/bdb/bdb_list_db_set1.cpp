/*
 * Stores a string list by building the key from its name, packing the list into one block and
 * writing that block. The key and the block are freed whether or not the write succeeds.
 */
#include <stdlib.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCListDBSet1(OLIBBDB *pDb, const char *szName, const OLIBSZLIST *pslList, int fReserved)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szName, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pslList, -1);
    size_t cbKey = 0;
    char *szKey = OLIBCBdbIListKey(szName, fReserved, &cbKey);
    if (szKey == nullptr) {
        return -1;
    }
    const size_t cbPacked = static_cast<size_t>(pslList->cbTotal);
    void *pPacked = OLIBCListDBPack(pslList, cbPacked);
    // Stays -1 when packing fails; nothing is written then.
    int ret = -1;
    if (pPacked != nullptr) {
        ret = OLIBCBdbSet(pDb, szKey, cbKey, pPacked, cbPacked);
    }
    free(pPacked);
    free(szKey);
    return ret;
}
