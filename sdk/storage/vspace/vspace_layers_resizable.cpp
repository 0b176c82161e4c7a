/*
 * Answers 1 when all table layers in the mask can be resized online, else 0; an empty mask gives
 * 1.
 */
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayersResizable(uint32_t mask)
{
    for (int i = orva::vspace::RowCount() - 1; i >= 0; i--) {
        if ((g_rgVSpaceLayerImpl[i].type & mask) != 0 && g_rgVSpaceLayerImpl[i].pfnOnlineResize == nullptr) {
            return 0;
        }
    }
    return 1;
}
