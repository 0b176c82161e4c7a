/*
 * Puts a disk at the head of the list, which then owns the node.
 */
#include "orva/errcheck.h"
#include "orva/raid.h"

extern "C" void ORVARaidDiskListPush(ORVARAIDDISK **ppList, ORVARAIDDISK *pDisk)
{
    if (ppList == nullptr || pDisk == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return;
    }
    pDisk->pNext = *ppList;
    *ppList = pDisk;
}
