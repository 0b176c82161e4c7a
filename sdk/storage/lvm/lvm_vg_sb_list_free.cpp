/*
 * Frees each node and its record, saving pNext before the node is gone.
 */
#include <stdlib.h>

#include "orva/lvm.h"

extern "C" void ORVALvmVgSbListFree(LVM_VG_SB_LIST *pList)
{
    while (pList != nullptr) {
        LVM_VG_SB_LIST *pNext = pList->pNext;
        ORVALvmVgSbFree(pList->pVgSb);
        free(pList);
        pList = pNext;
    }
}
