/*
 * Returns the number kept under the deprecated key, with -1 standing for a failed read.
 */
#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbDeprecatedGet(OLIBBDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    int32_t number = 0;
    if (OLIBCBdbINumberGet(pDb, OLIB_BDB_KEY_DEPRECATED, OLIB_BDB_KEY_DEPRECATED_LEN, &number) != 0) {
        return -1;
    }
    return number;
}
