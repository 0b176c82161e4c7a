/*
 * Brings one layer up, by loading it if the row permits that and by creating it otherwise. After
 * pfnSupported agrees, the space's configuration is searched and passed to pfnCanDo and to the
 * load or create call. The device made is recorded under the row's name; the space and reference
 * entries are not set here.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceImplLoadOrCreate(const VSPACE_LAYER_IMPLEMENT *pRow, const char *szDevice,
                                                ORVASPACEINFO *pSpace, char *szUuid, void *pConfigSet,
                                                OLIBSZHASH **ppshHash, char *szOut, int cbOut)
{
    if (pRow == nullptr || szDevice == nullptr || pSpace == nullptr || szUuid == nullptr || ppshHash == nullptr) {
        ORVA_LOG("BAD PARAMETERS");
        return -1;
    }
    if (pRow->pfnSupported == nullptr || pRow->pfnSupported() == 0) {
        return -1;
    }
    void *pFound = nullptr;
    if (pRow->pfnConfigSearch != nullptr) {
        VSPACE_CONF_SEARCH search = {szUuid, pSpace, pConfigSet};
        if (pRow->pfnConfigSearch(&search, &pFound) == 0) {
            pFound = nullptr;
        }
    }
    char szBuf[VSPACE_LAYER_DEVICE_SIZE] = {};
    VSPACE_LAYER_INPUT in = {const_cast<char *>(szDevice), pSpace, pFound};
    VSPACE_CAN_DO_INPUT canDo = {pSpace->spaceType, pFound, 2, 0};
    // Action 2 asks for a load, action 0 below for a create. The create branch is reached only
    // when the load check refuses or is missing; a load that was permitted but fails ends the
    // call.
    if (pRow->pfnCanDo != nullptr && pRow->pfnCanDo(&canDo) != 0) {
        if (pRow->pfnLoad == nullptr || pRow->pfnLoad(&in, szBuf) < 0) {
            ORVA_LOG("Failed to load virtual space of space [%s], Try to create it.", pSpace->szPath);
            return -1;
        }
    } else {
        // Just the action changes; the last field stays 0, whereas ORVAVirtualSpaceImplCanDo
        // passes 1 with action 0.
        canDo.action = 0;
        if (pRow->pfnCanDo == nullptr || pRow->pfnCanDo(&canDo) == 0) {
            return -1;
        }
        int ret = pRow->pfnCreate != nullptr ? pRow->pfnCreate(&in, szBuf) : -99;
        if (ret < 0) {
            ORVA_LOG("Failed to create layer [%s] on device [%s] of space [%s], ret=%d", pRow->szName, szDevice,
                     pSpace->szPath, ret);
            return -1;
        }
    }
    szBuf[sizeof(szBuf) - 1] = '\0';
    // Recorded from the device made here: the caller's buffer is optional.
    if (szBuf[0] != '\0' && OLIBCSzHashSetValue(ppshHash, pRow->szName, szBuf) < 0) {
        return -1;
    }
    orva::vspace::CopyCut(szBuf, szOut, cbOut);
    return 0;
}
