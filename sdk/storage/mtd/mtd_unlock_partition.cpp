/*
 * Unlocks a whole MTD partition; flag 0 makes ORVAMTDILock choose MEMUNLOCK.
 */
#include "mtd_internal.h"

extern "C" int ORVAMTDUnlockPartition(const char *szDevice)
{
    return ORVAMTDILock(szDevice, 0);
}
