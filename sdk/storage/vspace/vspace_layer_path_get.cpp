/*
 * Gives the device of one layer of a space, the space being chosen by its reference or its path.
 * The callback handed to WalkEntries answers nullopt for an entry of another space and a result
 * for the matching one.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerPathGet(int type, const VSPACE_LAYER_QUERY *pQuery, char *szOut, int cbOut)
{
    if (pQuery == nullptr || szOut == nullptr || cbOut < 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szLayer = ORVAVirtualSpaceImplNameGet(type);
    if (szLayer == nullptr) {
        ORVA_LOG("Unknown vspace type: %d ", type);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The reference goes first: when it is given, the space path in the query is not looked at.
    const char *szSelector = VSPACE_ENTRY_REFERENCE;
    const char *szWanted = pQuery->szReference;
    if (szWanted == nullptr) {
        szSelector = VSPACE_ENTRY_SPACE;
        szWanted = pQuery->szSpacePath;
    }
    if (szWanted == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(orva::vspace::kHashSize);
    if (pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    auto freeHash = orva::ScopeExit([&] { OLIBCSzHashFree(pshHash); });
    std::optional<int> result = orva::vspace::WalkEntries(&pshHash, [&](OLIBSZHASH *psh) -> std::optional<int> {
        const char *szSel = OLIBCSzHashGetValue(psh, szSelector);
        if (szSel == nullptr || strcmp(szSel, szWanted) != 0) {
            return std::nullopt;
        }
        const char *szDev = OLIBCSzHashGetValue(psh, szLayer);
        // The space was found but lacks this layer, which is NOT_FOUND. The code at the end,
        // VSPACE_NO_MATCH, means that no entry matched the selector.
        if (szDev == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
            return -1;
        }
        return orva::vspace::CopyOut(szDev, szOut, cbOut);
    });
    if (result) {
        return *result;
    }
    ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_MATCH);
    return -1;
}
