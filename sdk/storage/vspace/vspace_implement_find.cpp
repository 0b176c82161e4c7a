/*
 * Finds a type's table row and logs a miss; type 0 is refused, as it marks the table's end.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" const VSPACE_LAYER_IMPLEMENT *ORVAVirtualSpaceImplementFind(int type)
{
    int i = orva::vspace::RowIndex(static_cast<uint32_t>(type));
    if (type == 0 || i < 0) {
        ORVA_LOG("Not found implementation of %d", type);
        return nullptr;
    }
    return &g_rgVSpaceLayerImpl[i];
}
