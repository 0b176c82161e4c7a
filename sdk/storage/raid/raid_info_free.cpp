/*
 * Frees an array record and its disks; null is ignored.
 */
#include <stdlib.h>

#include "orva/raid.h"

extern "C" void ORVARaidInfoFree(RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        return;
    }
    ORVARaidDiskListFree(pInfo->pDisks);
    free(pInfo);
}
