/*
 * Runs one step on a layer, for a create or a delete, while the layers above it are down. The
 * space's uuid and hash are read, permission is asked, the upper layers are unloaded, the step
 * runs, and the upper layers are loaded again on the device it gave. Errors and log lines carry
 * the caller's szSrc and line.
 */
#include <syslog.h>

#include "orva/error.h"
#include "vspace_internal.h"

namespace orva::vspace {

int TopLayerChange(ORVASPACEINFO *pSpace, int type, int fDelete, const TopLayerStep &step, char *szOut, int cbOut,
                   const char *szSrc, int line)
{
    if (pSpace == nullptr) {
        OLIBCErrSetEx(ORVA_ERR_BAD_ARG, szSrc, line);
        return -1;
    }
    char *szUuid = nullptr;
    OLIBSZHASH *pshHash = nullptr;
    if (ORVAVirtualSpaceCommonInputGet(pSpace, &szUuid, &pshHash) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to get space info [0x%04X %s:%d]", szSrc, line, OLIBCErrGet(), OLIBCErrGetFile(),
               OLIBCErrGetLine());
        return -1;
    }
    if (ORVAVirtualSpaceCanDo(pSpace, fDelete ? 1 : 0, type, nullptr) != 1) {
        ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
        return -1;
    }
    char szLayer[VSPACE_LAYER_DEVICE_SIZE] = {};
    // Mode 1, for a create, puts the device below the layer into szLayer; mode 2, for a delete,
    // the layer's own device if it has one.
    if (ORVAVirtualSpaceUpperLayersUnload(szUuid, pSpace, type, pshHash, fDelete ? 2 : 1, szLayer, sizeof(szLayer)) !=
        0) {
        syslog(LOG_ERR, "%s:%d Failed to unload top layer of space type [%X] of space [%s]", szSrc, line, type,
               pSpace->szPath);
        OLIBCErrSetEx(ORVA_ERR_VSPACE_STEP, szSrc, line);
        ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
        return -1;
    }
    char szDevice[VSPACE_LAYER_DEVICE_SIZE] = {};
    int result = step(szUuid, szLayer, &pshHash, szDevice, sizeof(szDevice));
    // Runs even after a failed step, to bring the upper layers back. Its own failure is only
    // logged: the result is that of the step.
    if (ORVAVirtualSpaceUpperLayersReload(type, szDevice, szUuid, pSpace, pshHash, szOut, cbOut) != 0) {
        syslog(LOG_ERR, "%s:%d failed to reload layer for [%X] on device [%s] of space [%s]", szSrc, line, type,
               szDevice, pSpace->szPath);
    }
    if (result != 0) {
        // Set after the reload, which could otherwise record another code over it.
        OLIBCErrSetEx(ORVA_ERR_VSPACE_STEP, szSrc, line);
    }
    ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
    return result;
}

}  // namespace orva::vspace
