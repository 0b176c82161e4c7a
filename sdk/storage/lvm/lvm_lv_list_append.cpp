/*
 * Walks the link pointers to the terminating null and stores the node there, so an empty list
 * needs no special case.
 */
#include "orva/lvm.h"

extern "C" void ORVALvmLvListAppend(ORVALVINFO **ppList, ORVALVINFO *pNode)
{
    if (ppList == nullptr || pNode == nullptr) {
        return;
    }
    // Exactly one node is added: whatever followed pNode is cut off.
    pNode->pNext = nullptr;
    ORVALVINFO **ppTail = ppList;
    while (*ppTail != nullptr) {
        ppTail = &(*ppTail)->pNext;
    }
    *ppTail = pNode;
}
