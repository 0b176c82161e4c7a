/*
 * Frees each node together with the record it owns, reading the link before the node goes.
 */
#include <stdlib.h>

#include "orva/lvm.h"

extern "C" void ORVALvmPvSbListFree(LVM_PV_SB_LIST *pList)
{
    while (pList != nullptr) {
        LVM_PV_SB_LIST *pNext = pList->pNext;
        free(pList->pPvSb);
        free(pList);
        pList = pNext;
    }
}
