/*
 * Allocates a zeroed volume group record together with its physical volume list; if either
 * allocation fails nothing is left behind and null is returned.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/lvm.h"

extern "C" LVM_VG_SB *ORVALvmVgSbAlloc(void)
{
    LVM_VG_SB *pVgSb = static_cast<LVM_VG_SB *>(calloc(1, sizeof(LVM_VG_SB)));
    if (pVgSb == nullptr) {
        ORVA_LOG("Failed to allocate LVM_VG_SB , errno=%m");
        return nullptr;
    }
    pVgSb->pslPVList = OLIBCSzListAlloc(256);
    if (pVgSb->pslPVList == nullptr) {
        ORVA_LOG("Failed to allocate list, errno=0x%X", OLIBCErrGet());
        free(pVgSb);
        return nullptr;
    }
    return pVgSb;
}
