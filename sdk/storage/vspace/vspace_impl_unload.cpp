/*
 * Unloads one layer through its table row and drops its key from the hash, in memory only. A
 * failed unload leaves the entry in place.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceImplUnload(int type, const char *szDevice, ORVASPACEINFO *pSpace,
                                          OLIBSZHASH **ppshHash, char *szOut, int cbOut)
{
    if (szDevice == nullptr || pSpace == nullptr || ppshHash == nullptr || *ppshHash == nullptr || cbOut < 1) {
        ORVA_LOG("Bad Parameters");
        return -1;
    }
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
    if (pRow == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_IMPL);
        return -1;
    }
    VSPACE_LAYER_INPUT in = {const_cast<char *>(szDevice), pSpace, nullptr};
    if (pRow->pfnUnload == nullptr || pRow->pfnUnload(&in) < 0) {
        ORVA_LOG("Failed to unload [%s] of [%s]", szDevice, pSpace->szPath);
        return -1;
    }
    OLIBCSzHashRemoveKey(*ppshHash, pRow->szName);
    // Callers that don't need the next device pass a null szOut, though cbOut must still be at
    // least 1. Otherwise -1 can also follow an unload that worked.
    return szOut != nullptr ? ORVAVirtualSpaceLayerInputGet(type, *ppshHash, szOut, cbOut) : 0;
}
