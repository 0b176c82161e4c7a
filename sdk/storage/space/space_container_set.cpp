/*
 * Sets the disk container of a space. Device type 3 counts as internal without a look at the
 * disks; otherwise the member paths of its arrays are gathered in one list, which
 * ORVASpaceDiskListContainerType classifies. On a failure the field keeps its earlier value, and
 * the caller learns nothing of it, as nothing is returned.
 */
#include <syslog.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace orva::space {

void ContainerSet(ORVASPACEINFO *pInfo)
{
    if (pInfo->devType == 3) {
        pInfo->diskContainer = ORVA_SPACE_DISKS_INTERNAL;
        return;
    }
    OLIBSZLIST *pslDisks = OLIBCSzListAlloc(512);
    if (pslDisks == nullptr) {
        ORVA_LOG("Failed to alloc disk list");
        return;
    }
    for (const ORVARAIDLIST *p = pInfo->pRaidList; p != nullptr; p = p->pNext) {
        for (const ORVARAIDDISK *pDisk = p->pInfo != nullptr ? p->pInfo->pDisks : nullptr; pDisk != nullptr;
             pDisk = pDisk->pNext) {
            if (OLIBCSzListPush(&pslDisks, pDisk->szDevPath) < 0) {
                ORVA_LOG("Failed to alloc disk list");
                OLIBCSzListFree(pslDisks);
                return;
            }
        }
    }
    ORVASPACECONTAINER container = {};
    if (ORVASpaceDiskListContainerType(pslDisks, &container) == 0) {
        pInfo->diskContainer = container.container;
    } else {
        syslog(LOG_DEBUG, "%s:%d Failed to alloc disk list", ORVA_SRC, __LINE__);
    }
    OLIBCSzListFree(pslDisks);
}

}  // namespace orva::space
