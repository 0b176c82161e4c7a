/*
 * Adds an array record to a list, which then owns it; on failure it stays with the caller.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidListPush(ORVARAIDLIST **ppList, RAID_INFO *pInfo)
{
    ORVA_CHECK_ARG_QUIET(ppList != nullptr && pInfo != nullptr, -1);
    auto *pNode = static_cast<ORVARAIDLIST *>(calloc(1, sizeof(ORVARAIDLIST)));
    if (pNode == nullptr) {
        RAID_DLOG("Failed to allocate, errno=%m");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    pNode->pInfo = pInfo;
    if (*ppList == nullptr) {
        *ppList = pNode;
    } else {
        // The new node goes in behind the head: pushing A, B and C gives A, C, B.
        pNode->pNext = (*ppList)->pNext;
        (*ppList)->pNext = pNode;
    }
    return 0;
}
