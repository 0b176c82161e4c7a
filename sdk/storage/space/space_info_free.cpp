#include <stdlib.h>

#include "space_internal.h"

extern "C" void ORVASpaceInfoFree(ORVASPACEINFO *pList)
{
    while (pList != nullptr) {
        ORVASPACEINFO *pNext = pList->pNext;
        ORVARaidListFree(pList->pRaidList);
        // Records sharing a group each hold one count; the last frees it.
        ORVALvmVgInfoFree(pList->pVgInfo);
        free(pList);
        pList = pNext;
    }
}
