#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceCreate(ORVASPACEINFO *pSpace, int type, void *pConfig, char *szOut, int cbOut)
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
    if (ORVAVirtualSpaceCanDo(pSpace, 0, type, nullptr) != 1) {
        ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
        return -1;
    }
    char szInput[VSPACE_LAYER_DEVICE_SIZE] = {};
    if (ORVAVirtualSpaceUpperLayersUnload(szUuid, pSpace, type, pshHash, 1, szInput, sizeof(szInput)) != 0) {
        ORVA_LOG("Failed to unload top layer of space type [%X] of space [%s]", type, pSpace->szPath);
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
        ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
        return -1;
    }
    void *pSet = nullptr;
    if (pConfig == nullptr) {
        pSet = ORVAVirtualSpaceImplConfigGet(type);
        VSPACE_CONF_SEARCH search = {szUuid, pSpace, pSet};
        pConfig = ORVAVirtualSpaceImplConfigSearch(type, &search);
    }
    int result = -1;
    char szDevice[VSPACE_LAYER_DEVICE_SIZE] = {};
    if (ORVAVirtualSpaceImplCreate(type, szInput, pSpace, pConfig, &pshHash, szDevice, sizeof(szDevice)) != 0) {
        memcpy(szDevice, szInput, sizeof(szDevice));
    } else if (szDevice[0] == '\0') {
        // Nothing was made: the layers above go back where they were.
        memcpy(szDevice, szInput, sizeof(szDevice));
        result = ORVAVirtualSpaceLayerSet(szUuid, pshHash) == 0 ? 0 : -1;
    } else if (ORVAVirtualSpaceLayerSet(szUuid, pshHash) != 0) {
        // A live layer that no status line names could never be deleted:
        // it is taken down again.
        const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
        VSPACE_LAYER_INPUT in = {szDevice, pSpace, pConfig};
        if (pRow != nullptr && pRow->pfnUnload != nullptr && pRow->pfnUnload(&in) < 0) {
            ORVA_LOG("Failed to unload [%s] of [%s]", szDevice, pSpace->szPath);
        }
        if (pRow != nullptr) {
            OLIBCSzHashRemoveKey(pshHash, pRow->szName);
        }
        memcpy(szDevice, szInput, sizeof(szDevice));
    } else {
        ORVAVirtualSpaceInfoFill(pshHash, pSpace);
        result = 0;
    }
    if (ORVAVirtualSpaceUpperLayersReload(type, szDevice, szUuid, pSpace, pshHash, szOut, cbOut) != 0) {
        ORVA_LOG("failed to reload layer for [%X] on device [%s] of space [%s]", type, szDevice, pSpace->szPath);
    }
    if (result != 0) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
    }
    ORVAVirtualSpaceImplConfigFree(type, pSet);
    ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
    return result;
}
