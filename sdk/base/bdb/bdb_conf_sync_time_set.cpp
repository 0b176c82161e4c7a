/*
 * Stores the sync time under its fixed key as four bytes, the size OLIBCBdbConfSyncTimeGet insists
 * on.
 */
#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbConfSyncTimeSet(OLIBBDB *pDb, int32_t time)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    uint8_t rgValue[4];
    OLIBCBdbIPutBe32(time, rgValue);
    return OLIBCBdbSet(pDb, OLIB_BDB_KEY_SYNC_TIME, OLIB_BDB_KEY_SYNC_TIME_LEN, rgValue, sizeof(rgValue));
}
