/*
 * Refreshes a space's two device fields from its status line. They are emptied first, so a space
 * without a line ends with empty fields and result 0.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceInfoCheck(ORVASPACEINFO *pSpace)
{
    if (pSpace == nullptr) {
        return 0;
    }
    pSpace->szSnapOriginDev[0] = '\0';
    pSpace->szTopLayerDev[0] = '\0';
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(orva::vspace::kHashSize);
    if (pshHash == nullptr) {
        ORVA_LOG("Failed to alloc list, [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    // Captured by reference: if the lookup below changes pshHash, the current pointer is the one
    // freed.
    auto freeHash = orva::ScopeExit([&] { OLIBCSzHashFree(pshHash); });
    VSPACE_LAYER_KEYSPEC key = {nullptr, pSpace};
    if (ORVAVirtualSpaceLayerGet(ORVA_VSPACE_LAYER_STATUS_FILE, &key, &pshHash, nullptr) != 0) {
        return OLIBCErrGet() == ORVA_ERR_NOT_FOUND ? 0 : -1;
    }
    ORVAVirtualSpaceInfoFill(pshHash, pSpace);
    return 0;
}
