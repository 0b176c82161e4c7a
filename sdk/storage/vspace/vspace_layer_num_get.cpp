/*
 * Reports which layers a space has, as a mask of type bits and not as a count. A layer counts when
 * the space's hash has an entry under its row's name; whether its device is alive is not asked.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerNumGet(const ORVASPACEINFO *pSpace, uint32_t *pLayers)
{
    if (pSpace == nullptr || pLayers == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char *szUuid = nullptr;
    OLIBSZHASH *pshHash = nullptr;
    if (ORVAVirtualSpaceCommonInputGet(pSpace, &szUuid, &pshHash) != 0) {
        ORVA_LOG("Failed to get space info [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    uint32_t layers = 0;
    for (const VSPACE_LAYER_IMPLEMENT *pRow = g_rgVSpaceLayerImpl; pRow->type != 0; pRow++) {
        if (OLIBCSzHashGetValue(pshHash, pRow->szName) != nullptr) {
            layers |= pRow->type;
        }
    }
    ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
    *pLayers = layers;
    return 0;
}
