/*
 * Frees a local user list, names included, and nulls the caller's pointer, so a second call finds
 * nothing to free.
 */
#include <stdlib.h>

#include "user_lookup_internal.h"

extern "C" void ORVALocalUserInfoFree(ORVALOCALUSERINFO **ppList)
{
    if (ppList == nullptr) {
        return;
    }
    ORVALOCALUSERINFO *pNode = *ppList;
    while (pNode != nullptr) {
        ORVALOCALUSERINFO *pNext = pNode->pNext;
        free(pNode->szName);
        free(pNode);
        pNode = pNext;
    }
    *ppList = nullptr;
}
