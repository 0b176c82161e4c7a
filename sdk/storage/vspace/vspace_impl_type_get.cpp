/*
 * Maps a layer name to its type by exact, case-sensitive match, or -1, as 0 marks the table's end.
 */
#include <string.h>

#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceImplTypeGet(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    for (const VSPACE_LAYER_IMPLEMENT *pRow = g_rgVSpaceLayerImpl; pRow->type != 0; pRow++) {
        if (strcmp(pRow->szName, szName) == 0) {
            return static_cast<int>(pRow->type);
        }
    }
    return -1;
}
