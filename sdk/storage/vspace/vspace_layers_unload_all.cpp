/*
 * Takes down the layers of a space from the top row to the bottom, as a layer must go before the
 * device it sits on. Each unload reports the device below it, and the last one reported goes to
 * szOut. With no layer present, szOut is the space path and the mask 0.
 */
#include <string>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayersUnloadAll(ORVASPACEINFO *pSpace, OLIBSZHASH **ppshHash, char *szOut, int cbOut,
                                               uint32_t *pMask)
{
    if (pSpace == nullptr || ppshHash == nullptr || *ppshHash == nullptr || szOut == nullptr || pMask == nullptr ||
        cbOut < 1) {
        ORVA_LOG("Bad Parameters");
        return -1;
    }
    uint32_t mask = 0;
    std::string below = pSpace->szPath;
    for (int i = orva::vspace::RowCount() - 1; i >= 0; i--) {
        const VSPACE_LAYER_IMPLEMENT *pRow = &g_rgVSpaceLayerImpl[i];
        const char *szLayer = OLIBCSzHashGetValue(*ppshHash, pRow->szName);
        if (szLayer == nullptr) {
            continue;
        }
        // Copied, as the unload gets the hash by address and may change the entry.
        std::string device = szLayer;
        char szBelow[VSPACE_LAYER_DEVICE_SIZE] = {};
        if (ORVAVirtualSpaceImplUnload(static_cast<int>(pRow->type), device.c_str(), pSpace, ppshHash, szBelow,
                                       sizeof(szBelow)) != 0) {
            // On failure szOut names the layer that stayed up; the layers above it are already
            // down, and *pMask is not written.
            orva::vspace::CopyCut(device.c_str(), szOut, cbOut);
            ORVA_LOG("Failed to unload layer [%s] of flashcache on [%s] of space [%s]", pRow->szName, szBelow,
                     pSpace->szPath);
            return -1;
        }
        below = szBelow;
        mask |= pRow->type;
    }
    orva::vspace::CopyCut(below.c_str(), szOut, cbOut);
    *pMask = mask;
    return 0;
}
