/*
 * Drops one hold on a group record and frees it with both its lists at the last one. A fresh
 * record with a count of 0 is freed at the first call.
 */
#include <stdlib.h>

#include "orva/lvm.h"

extern "C" void ORVALvmVgInfoFree(ORVAVGINFO *pVgInfo)
{
    if (pVgInfo == nullptr) {
        return;
    }
    // Another holder still keeps the record.
    if (pVgInfo->refCount > 1) {
        pVgInfo->refCount--;
        return;
    }
    OLIBCSzListFree(pVgInfo->pslPVList);
    ORVALvmLvListFree(pVgInfo->pLVList);
    free(pVgInfo);
}
