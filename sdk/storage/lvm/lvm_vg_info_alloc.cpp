/*
 * Allocates a zeroed group record with an empty list for its physical volumes. Both allocations
 * succeed or null is returned; ORVALvmVgInfoFree releases the result.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/lvm.h"

extern "C" ORVAVGINFO *ORVALvmVgInfoAlloc(void)
{
    ORVAVGINFO *pVgInfo = static_cast<ORVAVGINFO *>(calloc(1, sizeof(ORVAVGINFO)));
    if (pVgInfo == nullptr) {
        ORVA_LOG("failed to alloc VG info, errno=%m");
        return nullptr;
    }
    pVgInfo->pslPVList = OLIBCSzListAlloc(128);
    if (pVgInfo->pslPVList == nullptr) {
        ORVA_LOG("failed to alloc PV list, errno=%m");
        // The record is not yet handed out, so it is freed here.
        free(pVgInfo);
        return nullptr;
    }
    return pVgInfo;
}
