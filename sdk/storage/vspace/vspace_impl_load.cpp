/*
 * Brings up a layer on szDevice through its row's pfnLoad and records the device it yields, much
 * as ORVAVirtualSpaceImplCreate does for a new one. Here szOut may be null.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceImplLoad(int type, ORVASPACEINFO *pSpace, const char *szDevice, void *pConfig,
                                        OLIBSZHASH **ppshHash, char *szOut, int cbOut)
{
    if (pSpace == nullptr || szDevice == nullptr || ppshHash == nullptr || *ppshHash == nullptr) {
        ORVA_LOG("Bad Parameters, space(%s), under(%s), hash(%s), hash content(%s)",
                 pSpace != nullptr ? "Not NULL" : "NULL", szDevice != nullptr ? "Not NULL" : "NULL",
                 ppshHash != nullptr ? "Not NULL" : "NULL",
                 ppshHash != nullptr && *ppshHash != nullptr ? "Not NULL" : "NULL");
        return -1;
    }
    // A general code set up front, so that a failure below that sets none of its own still leaves
    // one. Nothing here clears it on success, so callers must go by the return value.
    ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
    if (pRow == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_IMPL);
        return -1;
    }
    char szBuf[VSPACE_LAYER_DEVICE_SIZE] = {};
    VSPACE_LAYER_INPUT in = {const_cast<char *>(szDevice), pSpace, pConfig};
    if (pRow->pfnLoad == nullptr || pRow->pfnLoad(&in, szBuf) < 0) {
        ORVA_LOG("Failed to load [%s] on [%s]", pRow->szName, pSpace->szPath);
        return -1;
    }
    szBuf[sizeof(szBuf) - 1] = '\0';
    // An empty name means that the load yielded no device: the hash stays as it was, and the call
    // returns 0.
    if (szBuf[0] != '\0') {
        if (OLIBCSzHashSetValue(ppshHash, VSPACE_ENTRY_REFERENCE, pSpace->szReference) < 0 ||
            OLIBCSzHashSetValue(ppshHash, VSPACE_ENTRY_SPACE, pSpace->szPath) < 0 ||
            OLIBCSzHashSetValue(ppshHash, pRow->szName, szBuf) < 0) {
            return -1;
        }
    }
    orva::vspace::CopyCut(szBuf, szOut, cbOut);
    return 0;
}
