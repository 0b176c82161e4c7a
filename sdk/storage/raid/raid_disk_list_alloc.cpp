/*
 * Allocates one zeroed disk record, so pNext starts as null; returns null when memory runs out.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" ORVARAIDDISK *ORVARaidDiskListAlloc(void)
{
    auto *pDisk = static_cast<ORVARAIDDISK *>(calloc(1, sizeof(ORVARAIDDISK)));
    if (pDisk == nullptr) {
        RAID_DLOG("Failed to alloc disk list, errno = %m");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    return pDisk;
}
