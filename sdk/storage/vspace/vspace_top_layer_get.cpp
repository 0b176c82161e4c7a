/*
 * Copies out the device of a space's highest layer. Table rows run bottom first, so the last row
 * with an entry in the hash wins; a space without layers gives -1.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceTopLayerGet(const OLIBSZHASH *pshHash, char *szOut, int cbOut)
{
    if (pshHash == nullptr || szOut == nullptr || cbOut < 1) {
        ORVA_LOG("BAD PARAMETERS");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szTop = nullptr;
    for (const VSPACE_LAYER_IMPLEMENT *pRow = g_rgVSpaceLayerImpl; pRow->type != 0; pRow++) {
        if (const char *szDev = OLIBCSzHashGetValue(pshHash, pRow->szName)) {
            szTop = szDev;
        }
    }
    if (szTop == nullptr) {
        return -1;
    }
    return orva::vspace::CopyOut(szTop, szOut, cbOut);
}
