/*
 * Copies a list in order, keeping the address of the last link so that each append is direct. A
 * null result means either an empty source or a failed allocation.
 */
#include <string.h>

#include "orva/lvm.h"

extern "C" ORVALVINFO *ORVALvmLvListDup(const ORVALVINFO *pList)
{
    ORVALVINFO *pCopy = nullptr;
    ORVALVINFO **ppTail = &pCopy;
    for (const ORVALVINFO *pNode = pList; pNode != nullptr; pNode = pNode->pNext) {
        ORVALVINFO *pNew = ORVALvmLvInfoAlloc();
        if (pNew == nullptr) {
            ORVALvmLvListFree(pCopy);
            return nullptr;
        }
        memcpy(pNew, pNode, sizeof(*pNew));
        // The memcpy brought in the source's link; clearing it keeps the copy terminated, so it
        // can be freed halfway.
        pNew->pNext = nullptr;
        *ppTail = pNew;
        ppTail = &pNew->pNext;
    }
    return pCopy;
}
