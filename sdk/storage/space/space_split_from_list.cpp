/*
 * Unlinks one node, found by its address, and returns it detached, or null when the list does not
 * hold it.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" ORVASPACEINFO *ORVASpaceSplitFromList(ORVASPACEINFO **ppList, ORVASPACEINFO *pInfo)
{
    if (ppList == nullptr || pInfo == nullptr) {
        ORVA_LOG("bad parameters");
        return nullptr;
    }
    // pp is the link leading to the node, so removing the head updates *ppList without a special
    // case.
    for (ORVASPACEINFO **pp = ppList; *pp != nullptr; pp = &(*pp)->pNext) {
        if (*pp == pInfo) {
            *pp = pInfo->pNext;
            pInfo->pNext = nullptr;
            return pInfo;
        }
    }
    return nullptr;
}
