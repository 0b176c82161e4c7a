/*
 * Creates one layer on szDevice through its table row and records the resulting device in the
 * caller's hash. The change is made in memory only; storing the hash is left to the caller.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceImplCreate(int type, const char *szDevice, ORVASPACEINFO *pSpace, void *pConfig,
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
        return -1;
    }
    char szBuf[VSPACE_LAYER_DEVICE_SIZE] = {};
    VSPACE_LAYER_INPUT in = {const_cast<char *>(szDevice), pSpace, pConfig};
    // A row without pfnCreate takes the same failure path as a failed create, with -99 in the log.
    int ret = pRow->pfnCreate != nullptr ? pRow->pfnCreate(&in, szBuf) : -99;
    if (ret < 0) {
        ORVA_LOG("Failed to create layer on device [%s] of space [%s], ret=%d", szDevice, pSpace->szPath, ret);
        return -1;
    }
    // Ends the text even if the row's function filled the whole buffer.
    szBuf[sizeof(szBuf) - 1] = '\0';
    // A layer that made no device (an SSD cache without configuration) is
    // not recorded: an empty entry would hide every device above it.
    if (szBuf[0] != '\0') {
        if (OLIBCSzHashSetValue(ppshHash, VSPACE_ENTRY_REFERENCE, pSpace->szReference) < 0 ||
            OLIBCSzHashSetValue(ppshHash, VSPACE_ENTRY_SPACE, pSpace->szPath) < 0 ||
            OLIBCSzHashSetValue(ppshHash, pRow->szName, szBuf) < 0) {
            return -1;
        }
    }
    // szOut may get a shortened name, while the hash holds all of szBuf. Without a device it gets
    // "" and the call still succeeds.
    orva::vspace::CopyCut(szBuf, szOut, cbOut);
    return 0;
}
