/*
 * Checks the arguments for OLIBCBdbINumberGet, which tests none itself, and returns its result; an
 * empty key is refused too.
 */
#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbNumberGet(OLIBBDB *pDb, const void *pKey, size_t cbKey, int32_t *pNumber)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pKey && 0 != cbKey, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pNumber, -1);
    return OLIBCBdbINumberGet(pDb, pKey, cbKey, pNumber);
}
