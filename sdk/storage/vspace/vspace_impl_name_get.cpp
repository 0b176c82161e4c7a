/*
 * Maps a layer type to its name, or null; the row of type 0 ends the table.
 */
#include "vspace_internal.h"

extern "C" const char *ORVAVirtualSpaceImplNameGet(int type)
{
    for (const VSPACE_LAYER_IMPLEMENT *pRow = g_rgVSpaceLayerImpl; pRow->type != 0; pRow++) {
        if (static_cast<int>(pRow->type) == type) {
            return pRow->szName;
        }
    }
    return nullptr;
}
