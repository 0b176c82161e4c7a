/*
 * Puts a record in front of the list. On success the list owns it; on failure the caller still
 * does.
 */
#include <stdlib.h>

#include "lvm_internal.h"

int ORVALvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPvSb)
{
    LVM_PV_SB_LIST *pNode = static_cast<LVM_PV_SB_LIST *>(calloc(1, sizeof(LVM_PV_SB_LIST)));
    if (pNode == nullptr) {
        return -1;
    }
    pNode->pPvSb = pPvSb;
    pNode->pNext = *ppList;
    *ppList = pNode;
    return 0;
}
