/*
 * Walks the virtual space layer file line by line and hands the entry parsed from each to a
 * callback, which can end the walk by returning a value; nullopt means the end was reached, and a
 * failed open or parse gives -1.
 */
#include <stdlib.h>

#include <string>

#include "orva/errcheck.h"
#include "vspace_internal.h"

std::optional<int> orva::vspace::WalkEntries(OLIBSZHASH **ppshHash,
                                             const std::function<std::optional<int>(OLIBSZHASH *)> &onEntry)
{
    FILE *fpLock = nullptr;
    FILE *fp = ORVAVirtualSpaceLayerOpen(&fpLock, "r");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_SCAN);
        return -1;
    }
    char *pLine = nullptr;
    size_t cbLine = 0;
    // getline can move pLine as it grows, so the guard captures by reference and frees the last
    // buffer on every return.
    auto closeAll = orva::ScopeExit([&] {
        free(pLine);
        ORVAVirtualSpaceLayerClose(fp, &fpLock);
    });
    ssize_t cch;
    while ((cch = getline(&pLine, &cbLine, fp)) >= 0) {
        auto value = LineValue(std::string_view(pLine, static_cast<size_t>(cch)));
        if (!value) {
            continue;
        }
        // One hash serves all lines, so the previous entry's keys must go first.
        OLIBCSzHashReset(*ppshHash);
        if (ORVAVirtualSpaceLayerEntryParse(std::string(*value).c_str(), ppshHash, nullptr) != 0) {
            return -1;
        }
        if (std::optional<int> result = onEntry(*ppshHash)) {
            return result;
        }
    }
    return std::nullopt;
}
