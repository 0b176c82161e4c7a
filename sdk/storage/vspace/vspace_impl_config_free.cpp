/*
 * Gives a configuration set back to the row of its layer type; a null set is ignored.
 */
#include "vspace_internal.h"

extern "C" void ORVAVirtualSpaceImplConfigFree(int type, void *pConfigSet)
{
    if (pConfigSet == nullptr) {
        return;
    }
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
    if (pRow != nullptr && pRow->pfnConfigFree != nullptr) {
        pRow->pfnConfigFree(pConfigSet);
    }
}
