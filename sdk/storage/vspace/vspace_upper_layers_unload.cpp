#include <string>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceUpperLayersUnload(char *szUuid, ORVASPACEINFO *pSpace, int type, OLIBSZHASH *pshHash,
                                                 int mode, char *szOut, int cbOut)
{
    if (szUuid == nullptr || pSpace == nullptr || pshHash == nullptr) {
        ORVA_LOG("Bad Parameters");
        return -1;
    }
    std::string device = pSpace->szPath;
    bool fStopped = false;
    for (int i = orva::vspace::RowCount() - 1; i >= 0; i--) {
        const VSPACE_LAYER_IMPLEMENT *pRow = &g_rgVSpaceLayerImpl[i];
        // The walk ends at the type's row even when the type is absent: the
        // layers below it are not above it, and must stay up.
        if (pRow->type == static_cast<uint32_t>(type)) {
            fStopped = true;
            break;
        }
        const char *szLayer = OLIBCSzHashGetValue(pshHash, pRow->szName);
        if (szLayer == nullptr) {
            continue;
        }
        // The value is copied: an unload must not see the hash change under it.
        std::string layerDevice = szLayer;
        VSPACE_LAYER_INPUT in = {layerDevice.data(), pSpace, nullptr};
        if (pRow->pfnUnload != nullptr && pRow->pfnUnload(&in) < 0) {
            ORVA_LOG("Failed to unload layer [%s] on [%s/%s]", pRow->szName, pSpace->szPath, szUuid);
            return -1;
        }
    }
    if (fStopped) {
        char szDevice[VSPACE_LAYER_DEVICE_SIZE];
        if (mode == 1) {
            if (ORVAVirtualSpaceLayerInputGet(type, pshHash, szDevice, sizeof(szDevice)) != 0) {
                return -1;
            }
            device = szDevice;
        } else {
            const char *szOwn = OLIBCSzHashGetValue(pshHash, ORVAVirtualSpaceImplNameGet(type));
            if (szOwn != nullptr) {
                device = szOwn;
            }
        }
    }
    orva::vspace::CopyCut(device.c_str(), szOut, cbOut);
    return 0;
}
