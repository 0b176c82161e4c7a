/*
 * Allocates one zeroed array record; with pDisks null, ORVARaidInfoFree can take it however little
 * was filled in.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" RAID_INFO *ORVARaidInfoAlloc(void)
{
    auto *pInfo = static_cast<RAID_INFO *>(calloc(1, sizeof(RAID_INFO)));
    if (pInfo == nullptr) {
        RAID_DLOG("Failed to alloc node name, errno=%m");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    return pInfo;
}
