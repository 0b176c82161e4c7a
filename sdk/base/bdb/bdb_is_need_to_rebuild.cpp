/*
 * Answers 1 when the stored sync time differs from time, 0 when they are equal and -1 when it
 * cannot be read.
 */
#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbIsNeedToRebuild(OLIBBDB *pDb, int32_t time)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    int32_t stored = 0;
    if (OLIBCBdbINumberGet(pDb, OLIB_BDB_KEY_SYNC_TIME, OLIB_BDB_KEY_SYNC_TIME_LEN, &stored) != 0) {
        return -1;
    }
    return stored != time ? 1 : 0;
}
