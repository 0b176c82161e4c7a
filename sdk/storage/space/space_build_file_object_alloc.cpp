/*
 * Allocates one zeroed build record with its two string lists, and returns null if an allocation
 * fails. The caller releases the result with ORVASpaceBuildFileObjectFree.
 */
#include <stdlib.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" ORVABUILDFILE *ORVASpaceBuildFileObjectAlloc(void)
{
    auto *pObj = static_cast<ORVABUILDFILE *>(calloc(1, sizeof(ORVABUILDFILE)));
    if (pObj == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to alloc space building object, errno=%m", ORVA_SRC, __LINE__);
        return nullptr;
    }
    pObj->pslBuildingDevices = OLIBCSzListAlloc(64);
    pObj->pslDisks = OLIBCSzListAlloc(64);
    if (pObj->pslBuildingDevices == nullptr || pObj->pslDisks == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to alloc space building device, errno=0x%X", ORVA_SRC, __LINE__,
               OLIBCErrGet());
        // The zeroed pNext ends the walk after this one record.
        ORVASpaceBuildFileObjectFree(pObj);
        return nullptr;
    }
    return pObj;
}
