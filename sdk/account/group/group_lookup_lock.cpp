/*
 * Takes and releases the two account locks as a pair for readers; a successful GroupILockRead
 * needs its GroupIUnlockRead on each path.
 */
#include "group_lookup_internal.h"
#include "orva/errcheck.h"
#include "orva/lock.h"

int GroupILockRead(void)
{
    if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_GR | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    return 0;
}

int GroupIUnlockRead(void)
{
    if (OLIBCFileUnlock(ORVA_LOCK_PW | ORVA_LOCK_GR) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        return -1;
    }
    return 0;
}
