/*
 * Fetches a layer type's configuration set, or null when the row has no getter.
 */
#include "vspace_internal.h"

extern "C" void *ORVAVirtualSpaceImplConfigGet(int type)
{
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
    return pRow != nullptr && pRow->pfnConfigGet != nullptr ? pRow->pfnConfigGet() : nullptr;
}
