/*
 * Finds the SSD space behind a cache and hands it over as a list that the caller frees with
 * ORVASpaceInfoFree. A reference or space path is followed in steps: to the device of the cache
 * layer, to that device's status in the flash-cache library, and to the SSD path in that status. A
 * query with only an SSD path goes straight to the space enumeration. *ppList is written only on
 * success.
 */
#include "fcache_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVASpaceSsdCacheInfoGet(const VSPACE_SSD_CACHE_QUERY *pQuery, ORVASPACEINFO **ppList)
{
    if (pQuery == nullptr || ppList == nullptr ||
        (pQuery->szReference == nullptr && pQuery->szSpacePath == nullptr && pQuery->szSsdPath == nullptr)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("bad parameters");
        return -1;
    }
    orva::fcache::Library lib;
    PFN_ORVAFlashCacheStatFree pfnStatFree = nullptr;
    ORVAFLASHCACHESTAT *pStat = nullptr;
    // Captures by reference, as both pointers are filled later. It is declared after `lib` and so
    // runs before the library is closed.
    orva::ScopeExit freeStat([&] {
        if (pStat != nullptr && pfnStatFree != nullptr) {
            pfnStatFree(&pStat);
        }
    });
    const char *szSsdPath = pQuery->szSsdPath;
    if (pQuery->szReference != nullptr || pQuery->szSpacePath != nullptr) {
        VSPACE_LAYER_QUERY layerQuery = {pQuery->szReference, pQuery->szSpacePath};
        char szDevice[VSPACE_LAYER_DEVICE_SIZE] = {};
        if (ORVAVirtualSpaceLayerPathGet(VSPACE_LAYER_TYPE_FCACHE, &layerQuery, szDevice, sizeof(szDevice)) != 0) {
            ORVA_LOG("failed to get layer path of [%s] or [%s][0x%04X %s:%d]",
                     pQuery->szReference != nullptr ? pQuery->szReference : "",
                     pQuery->szSpacePath != nullptr ? pQuery->szSpacePath : "", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
        auto pfnStatGet = FCACHE_SYM(lib, ORVAFlashCacheStatGet);
        pfnStatFree = FCACHE_SYM(lib, ORVAFlashCacheStatFree);
        ORVAFLASHCACHEKEY key = {ORVA_FLASHCACHE_KEY_DEVICE, 0, 0, szDevice, nullptr};
        if (pfnStatGet == nullptr || pfnStatGet(&key, &pStat) < 1 || pStat == nullptr || pStat->szSsdPath == nullptr) {
            ORVA_LOG("failed to get status of flashcache [%s][0x%04X %s:%d]", szDevice, OLIBCErrGet(),
                     OLIBCErrGetFile(), OLIBCErrGetLine());
            return -1;
        }
        // Replaces an SSD path given in the query. The text belongs to pStat, so the status must
        // not be freed before the enumeration below has used it.
        szSsdPath = pStat->szSsdPath;
    }
    ORVASPACEFILTER filter = {};
    filter.szPath = szSsdPath;
    ORVASPACEINFO *pList = nullptr;
    const int count = ORVASpaceInfoEnum(&filter, &pList);
    if (count < 1) {
        ORVA_LOG("failed to get SSD space [%s] of flashcache, ret=%d", szSsdPath, count);
        // Frees whatever the enumeration may have left, as the caller gets no list on this path.
        ORVASpaceInfoFree(pList);
        return -1;
    }
    *ppList = pList;
    return 0;
}
