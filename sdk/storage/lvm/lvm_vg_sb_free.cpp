/*
 * Releases a volume group record together with both its lists; null is accepted.
 */
#include <stdlib.h>

#include "orva/lvm.h"

extern "C" void ORVALvmVgSbFree(LVM_VG_SB *pVgSb)
{
    if (pVgSb == nullptr) {
        return;
    }
    OLIBCSzListFree(pVgSb->pslPVList);
    ORVALvmLvListFree(pVgSb->pLVList);
    free(pVgSb);
}
