/*
 * Stores a 32-bit number as four big-endian bytes under the reserved deprecated key, whose length
 * here counts its NUL.
 */
#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbDeprecatedSet(OLIBBDB *pDb, int32_t number)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    uint8_t rgValue[4];
    OLIBCBdbIPutBe32(number, rgValue);
    return OLIBCBdbSet(pDb, OLIB_BDB_KEY_DEPRECATED, OLIB_BDB_KEY_DEPRECATED_LEN, rgValue, sizeof(rgValue));
}
