/*
 * Resizes the layers in the mask from the bottom row up, so that a layer finds the device below it
 * already at its new size. A failure stops the walk, and layers resized before it stay so. On
 * success szOut, if given, gets the device of the highest layer in the mask, or the space path
 * when the mask names none.
 */
#include <string>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceOnlineResize(ORVASPACEINFO *pSpace, uint32_t mask, const OLIBSZHASH *pshHash,
                                            char *szOut, int cbOut)
{
    if (pSpace == nullptr || pshHash == nullptr) {
        ORVA_LOG("Bad Parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    std::string last = pSpace->szPath;
    for (int i = 0; i < orva::vspace::RowCount(); i++) {
        const VSPACE_LAYER_IMPLEMENT *pRow = &g_rgVSpaceLayerImpl[i];
        if ((pRow->type & mask) == 0) {
            continue;
        }
        char szInput[VSPACE_LAYER_DEVICE_SIZE];
        // The device below comes from the hash and not from the mask, so a lower layer that is
        // present but not in the mask still counts.
        if (ORVAVirtualSpaceLayerInputGet(static_cast<int>(pRow->type), pshHash, szInput, sizeof(szInput)) != 0) {
            return -1;
        }
        VSPACE_RESIZE_INPUT in = {pSpace, szInput};
        // Callers check with ORVAVirtualSpaceLayersResizable first; a layer
        // that cannot be resized fails here rather than pass unresized.
        if (pRow->pfnOnlineResize == nullptr || pRow->pfnOnlineResize(&in) < 0) {
            ORVA_LOG("Failed to online resize of flashcache on %s of space [%s]", szInput, pSpace->szReference);
            return -1;
        }
        const char *szLayer = OLIBCSzHashGetValue(pshHash, pRow->szName);
        if (szLayer == nullptr) {
            ORVA_LOG("vspace [%s] is not alive in space [%s]", pRow->szName, pSpace->szPath);
            return -1;
        }
        last = szLayer;
    }
    if (szOut != nullptr && cbOut > 0) {
        orva::vspace::CopyCut(last.c_str(), szOut, cbOut);
    }
    return 0;
}
