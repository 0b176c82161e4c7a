/*
 * Stores a 32-bit number as four big-endian bytes under the caller's key, the form that
 * OLIBCBdbNumberGet expects.
 */
#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbNumberSet(OLIBBDB *pDb, const void *pKey, size_t cbKey, int32_t number)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pKey && 0 != cbKey, -1);
    uint8_t rgValue[4];
    OLIBCBdbIPutBe32(number, rgValue);
    return OLIBCBdbSet(pDb, pKey, cbKey, rgValue, sizeof(rgValue));
}
