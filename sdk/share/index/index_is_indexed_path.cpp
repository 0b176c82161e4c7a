/*
 * Decides whether a path is indexed: not in a recycle bin, under homes by the personal photo and
 * music settings, elsewhere by its share's media-index flag.
 */
#include "index_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAIndexIsIndexedPath(const char *szPath, int *pfInRecycleBin)
{
    if (szPath == nullptr) {
        return 0;
    }
    const int fInBin = ORVAShareIsInRecycleBin(szPath) == 1 ? 1 : 0;
    // Set before the early returns below, so a caller can tell a path in the bin from one that is
    // merely not indexed.
    if (pfInRecycleBin != nullptr) {
        *pfInRecycleBin = fInBin;
    }
    if (fInBin) {
        return 0;
    }
    if (ORVAIndexIsHomesPath(szPath)) {
        if (IndexIPersonalSetting(ORVA_INDEX_PICBAY_CONF, "runpersonalpicbay") &&
            ORVAIndexIsPersonalPath(szPath, "photo", nullptr, 0) == 1) {
            return 1;
        }
        return IndexIPersonalSetting(ORVA_INDEX_TUNEBAY_CONF, "enable_personal_library") &&
                       ORVAIndexIsPersonalPath(szPath, "music", nullptr, 0) == 1
                   ? 1
                   : 0;
    }
    ORVASHARE *pShare = nullptr;
    // Captures by reference: the guard frees the share stored later, not the null held now.
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ORVAShareGetByAttrStr(szPath, ORVA_SHARE_ATTR_PATH, &pShare) != 0) {
        return 0;
    }
    return (pShare->status & ORVA_SHARE_MEDIAINDEX) ? 1 : 0;
}
