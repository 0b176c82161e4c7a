/*
 * Runs a layer type's configuration search; null stands alike for no match, an unknown type and a
 * null pSearch.
 */
#include "vspace_internal.h"

extern "C" void *ORVAVirtualSpaceImplConfigSearch(int type, const VSPACE_CONF_SEARCH *pSearch)
{
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
    if (pRow == nullptr || pRow->pfnConfigSearch == nullptr || pSearch == nullptr) {
        return nullptr;
    }
    void *pFound = nullptr;
    if (pRow->pfnConfigSearch(pSearch, &pFound) == 0) {
        return nullptr;
    }
    return pFound;
}
