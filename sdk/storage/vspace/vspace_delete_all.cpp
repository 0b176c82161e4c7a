/*
 * Deletes the layers recorded for a space, then removes the space's status line. The parsed hash
 * drives the loop: a layer found in it is deleted through its table row and its key is dropped, so
 * the hash keeps showing what still stands. After a failure that remainder is written back.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceDeleteAll(ORVASPACEINFO *pSpace, char *szOut, int cbOut)
{
    if (pSpace == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char *szUuid = nullptr;
    OLIBSZHASH *pshHash = nullptr;
    if (ORVAVirtualSpaceCommonInputGet(pSpace, &szUuid, &pshHash) != 0) {
        ORVA_LOG("Failed to get space info [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    // Runs from the last table row to the first, so three rows go 2, 1, 0. A row without an entry
    // in the hash is passed over.
    for (int i = orva::vspace::RowCount() - 1; i >= 0; i--) {
        const VSPACE_LAYER_IMPLEMENT *pRow = &g_rgVSpaceLayerImpl[i];
        const char *szLayer = OLIBCSzHashGetValue(pshHash, pRow->szName);
        if (szLayer == nullptr) {
            continue;
        }
        VSPACE_LAYER_INPUT in = {const_cast<char *>(szLayer), pSpace, nullptr};
        if (pRow->pfnDelete == nullptr || pRow->pfnDelete(&in) < 0) {
            ORVA_LOG("Failed to delete [%s]", pRow->szName);
            // The line keeps only what is still there, so that a retry
            // starts at this layer instead of at a device already gone.
            ORVAVirtualSpaceLayerSet(szUuid, pshHash);
            // Set after the write-back, so an error from that call does not hide this one.
            ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
            ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
            return -1;
        }
        OLIBCSzHashRemoveKey(pshHash, pRow->szName);
    }
    if (ORVAVirtualSpaceLayerDelete(szUuid, 1) != 0) {
        ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
        return -1;
    }
    // Looked up and copied out before the hash is freed.
    const char *szSpace = OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_SPACE);
    if (szOut != nullptr && cbOut > 0) {
        orva::vspace::CopyCut(szSpace != nullptr ? szSpace : pSpace->szPath, szOut, cbOut);
    }
    ORVAVirtualSpaceCommonInputFree(szUuid, pshHash);
    return 0;
}
