#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbConfSyncTimeGet(OLIBBDB *pDb, void **ppValue)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    // The buffer is new: its size is not the caller's to tell.
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppValue && ((void *)0) == *ppValue, -1);
    size_t cbValue = 0;
    if (OLIBCBdbGet(pDb, OLIB_BDB_KEY_SYNC_TIME, OLIB_BDB_KEY_SYNC_TIME_LEN, ppValue, &cbValue) != 0) {
        return -1;
    }
    if (cbValue != 4) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}
