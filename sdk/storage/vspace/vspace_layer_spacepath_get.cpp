#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerSpacepathGet(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut < 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(orva::vspace::kHashSize);
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(orva::vspace::kHashSize);
    auto freeAll = orva::ScopeExit([&] {
        OLIBCSzListFree(pslKeys);
        OLIBCSzHashFree(pshHash);
    });
    if (pslKeys == nullptr || pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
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
        OLIBCSzListReset(pslKeys);
        if (ORVAVirtualSpaceLayerEntryParse(std::string(*value).c_str(), &pshHash, nullptr) != 0) {
            return -1;
        }
        int nKeys = OLIBCSzHashEnumKey(pshHash, &pslKeys);
        const char *szSpace = OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_SPACE);
        for (int i = 0; i < nKeys && szSpace != nullptr; i++) {
            const char *szValue = OLIBCSzHashGetValue(pshHash, OLIBCSzListGet(pslKeys, i));
            if (szValue != nullptr && strcmp(szValue, szPath) == 0) {
                return orva::vspace::CopyOut(szSpace, szOut, cbOut);
            }
        }
    }
    ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_MATCH);
    return -1;
}
