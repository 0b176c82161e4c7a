/*
 * Finds a layer type's device in a parsed status line and copies it out whole or not at all.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerDeviceGet(const OLIBSZHASH *pshHash, int type, char *szOut, int cbOut)
{
    if (pshHash == nullptr || szOut == nullptr || cbOut < 1) {
        ORVA_LOG("BAD PARAMETERS");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szName = ORVAVirtualSpaceImplNameGet(type);
    const char *szDev = szName != nullptr ? OLIBCSzHashGetValue(pshHash, szName) : nullptr;
    // Reached for a type without a name as well as for a layer without an entry.
    if (szDev == nullptr) {
        return -1;
    }
    return orva::vspace::CopyOut(szDev, szOut, cbOut);
}
