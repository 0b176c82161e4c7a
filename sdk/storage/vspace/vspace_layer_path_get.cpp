#include <stdlib.h>
#include <string.h>

#include <string>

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
    FILE *fpLock = nullptr;
    FILE *fp = ORVAVirtualSpaceLayerOpen(&fpLock, "r");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_SCAN);
        return -1;
    }
    char *pLine = nullptr;
    size_t cbLine = 0;
    auto closeAll = orva::ScopeExit([&] {
        free(pLine);
        ORVAVirtualSpaceLayerClose(fp, &fpLock);
    });
    ssize_t cch;
    while ((cch = getline(&pLine, &cbLine, fp)) >= 0) {
        auto value = orva::vspace::LineValue(std::string_view(pLine, static_cast<size_t>(cch)));
        if (!value) {
            continue;
        }
        OLIBCSzHashReset(pshHash);
        if (ORVAVirtualSpaceLayerEntryParse(std::string(*value).c_str(), &pshHash, nullptr) != 0) {
            return -1;
        }
        const char *szSel = OLIBCSzHashGetValue(pshHash, szSelector);
        if (szSel == nullptr || strcmp(szSel, szWanted) != 0) {
            continue;
        }
        const char *szDev = OLIBCSzHashGetValue(pshHash, szLayer);
        if (szDev == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
            return -1;
        }
        return orva::vspace::CopyOut(szDev, szOut, cbOut);
    }
    ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_MATCH);
    return -1;
}
