/*
 * Locks a whole MTD partition through ORVAMTDILock with flag 1.
 */
#include "mtd_internal.h"

extern "C" int ORVAMTDLockPartition(const char *szDevice)
{
    return ORVAMTDILock(szDevice, 1);
}
