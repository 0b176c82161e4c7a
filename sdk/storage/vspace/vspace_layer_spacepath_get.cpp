/*
 * Finds the space that a device path belongs to and copies out the space's own path. All values of
 * an entry are compared, SPACE and the reference among them, so the path of a layer's device leads
 * to its space as well as the space path does.
 */
#include <string.h>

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
    // Set before the null check, so that when one allocation fails the other is still released.
    auto freeAll = orva::ScopeExit([&] {
        OLIBCSzListFree(pslKeys);
        OLIBCSzHashFree(pshHash);
    });
    if (pslKeys == nullptr || pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::optional<int> result = orva::vspace::WalkEntries(&pshHash, [&](OLIBSZHASH *psh) -> std::optional<int> {
        OLIBCSzListReset(pslKeys);
        int nKeys = OLIBCSzHashEnumKey(psh, &pslKeys);
        const char *szSpace = OLIBCSzHashGetValue(psh, VSPACE_ENTRY_SPACE);
        // An entry without SPACE is passed over, as it has no path to give back.
        for (int i = 0; i < nKeys && szSpace != nullptr; i++) {
            const char *szValue = OLIBCSzHashGetValue(psh, OLIBCSzListGet(pslKeys, i));
            if (szValue != nullptr && strcmp(szValue, szPath) == 0) {
                return orva::vspace::CopyOut(szSpace, szOut, cbOut);
            }
        }
        return std::nullopt;
    });
    if (result) {
        return *result;
    }
    ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_MATCH);
    return -1;
}
