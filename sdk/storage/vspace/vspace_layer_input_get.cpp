/*
 * Finds the device a layer sits on: that of the nearest lower table row with an entry in the hash,
 * or the space's own path when there is none.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerInputGet(int type, const OLIBSZHASH *pshHash, char *szOut, int cbOut)
{
    if (pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    int iRow = orva::vspace::RowIndex(static_cast<uint32_t>(type));
    if (type == 0 || iRow < 0) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_IMPL);
        return -1;
    }
    const char *szDevice = nullptr;
    // For SNAPSHOT_ORG over FCACHE without HA, the HA row gives null and the walk goes on to the
    // FCACHE device.
    for (int i = iRow - 1; i >= 0 && szDevice == nullptr; i--) {
        szDevice = OLIBCSzHashGetValue(pshHash, g_rgVSpaceLayerImpl[i].szName);
    }
    if (szDevice == nullptr) {
        szDevice = OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_SPACE);
    }
    if (szDevice == nullptr) {
        ORVA_LOG("Failed to load [%s] for layer [%X]", VSPACE_ENTRY_SPACE, type);
        return -1;
    }
    orva::vspace::CopyCut(szDevice, szOut, cbOut);
    return 0;
}
