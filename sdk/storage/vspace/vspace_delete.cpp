#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceDelete(ORVASPACEINFO *pSpace, int type, char *szOut, int cbOut)
{
    if (pSpace == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char *szUuid = nullptr;
    OLIBSZHASH *pshHash = nullptr;
    if (ORVAVirtualSpaceCommonInputGet(pSpace, &szUuid, &pshHash) != 0) {
        ORVA_LOG("Failed to get space info [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    if (ORVAVirtualSpaceCanDo(pSpace, 1, type, nullptr) != 1) {
        ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
        return -1;
    }
    char szLayer[VSPACE_LAYER_DEVICE_SIZE] = {};
    if (ORVAVirtualSpaceUpperLayersUnload(szUuid, pSpace, type, pshHash, 2, szLayer, sizeof(szLayer)) != 0) {
        ORVA_LOG("Failed to unload top layer of space type [%X] of space [%s]", type, pSpace->szPath);
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
        ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
        return -1;
    }
    int result = -1;
    char szDevice[VSPACE_LAYER_DEVICE_SIZE] = {};
    if (ORVAVirtualSpaceImplDelete(type, szLayer, pSpace, &pshHash, szDevice, sizeof(szDevice)) == 0 &&
        ORVAVirtualSpaceLayerSet(szUuid, pshHash) == 0) {
        result = 0;
    }
    if (ORVAVirtualSpaceUpperLayersReload(type, szDevice, szUuid, pSpace, pshHash, szOut, cbOut) != 0) {
        ORVA_LOG("failed to reload layer for [%X] on device [%s] of space [%s]", type, szDevice, pSpace->szPath);
    }
    if (result != 0) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
    }
    ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
    return result;
}
