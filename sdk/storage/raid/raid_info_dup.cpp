/*
 * Makes a deep copy of an array record, cloning each disk, so that the two can be freed
 * independently.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" RAID_INFO *ORVARaidInfoDup(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        return nullptr;
    }
    RAID_INFO *pCopy = ORVARaidInfoAlloc();
    if (pCopy == nullptr) {
        RAID_DLOG("failed to alloc, errno=%m");
        return nullptr;
    }
    *pCopy = *pInfo;
    // The struct copy brought the source's list along; without this, ORVARaidInfoFree on the
    // failure path would free the source's disks.
    pCopy->pDisks = nullptr;
    for (const ORVARAIDDISK *p = pInfo->pDisks; p != nullptr; p = p->pNext) {
        ORVARAIDDISK *pDisk = ORVARaidDiskListAlloc();
        if (pDisk == nullptr) {
            RAID_DLOG("failed to alloc, errno=%m");
            ORVARaidInfoFree(pCopy);
            return nullptr;
        }
        *pDisk = *p;
        pDisk->pNext = nullptr;
        ORVARaidDiskListPush(&pCopy->pDisks, pDisk);
    }
    return pCopy;
}
