/*
 * Frees each node of a list after saving its link, and accepts null.
 */
#include <stdlib.h>

#include "orva/lvm.h"

extern "C" void ORVALvmLvListFree(ORVALVINFO *pList)
{
    while (pList != nullptr) {
        ORVALVINFO *pNext = pList->pNext;
        free(pList);
        pList = pNext;
    }
}
