/*
 * Deletes one layer through its table row, drops its key from the hash and names in szOut the
 * device to go on with.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceImplDelete(int type, const char *szDevice, ORVASPACEINFO *pSpace,
                                          OLIBSZHASH **ppshHash, char *szOut, int cbOut)
{
    if (szDevice == nullptr || pSpace == nullptr || ppshHash == nullptr || *ppshHash == nullptr ||
        szOut == nullptr || cbOut < 1) {
        ORVA_LOG("Bad Parameters");
        return -1;
    }
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
    if (pRow == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_IMPL);
        // The device is named on failure too, because TopLayerChange puts the layers above back on
        // it either way.
        orva::vspace::CopyCut(szDevice, szOut, cbOut);
        return -1;
    }
    VSPACE_LAYER_INPUT in = {const_cast<char *>(szDevice), pSpace, nullptr};
    if (pRow->pfnDelete == nullptr || pRow->pfnDelete(&in) < 0) {
        ORVA_LOG("Failed to delete [%s] of [%s]", szDevice, pSpace->szPath);
        orva::vspace::CopyCut(szDevice, szOut, cbOut);
        return -1;
    }
    // The key goes first, since the next call works on what remains. Its result is returned, so -1
    // can follow a finished delete.
    OLIBCSzHashRemoveKey(*ppshHash, pRow->szName);
    return ORVAVirtualSpaceLayerInputGet(type, *ppshHash, szOut, cbOut);
}
