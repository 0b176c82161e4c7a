// The smaller operations of the SSD-cache row of the layer table.
#include "../vspace/vspace_layer_rows.h"
#include "fcache_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace orva::vspace {

// Succeeds only if the library reports at least one cache for the space's path. *pfAlive is set to
// 1 just then and is not touched otherwise, so the caller must check the return value first.
int FlashCacheAliveCheck(const VSPACE_LAYER_INPUT *pInput, int *pfAlive)
{
    if (pInput == nullptr || pInput->pSpace == nullptr || pfAlive == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    fcache::Library lib;
    auto pfnStatGet = FCACHE_SYM(lib, ORVAFlashCacheStatGet);
    if (pfnStatGet == nullptr) {
        return -1;
    }
    ORVAFLASHCACHEKEY key = {ORVA_FLASHCACHE_KEY_DEVICE, 0, 0, pInput->pSpace->szPath, nullptr};
    ORVAFLASHCACHESTAT *pStat = nullptr;
    const int cCaches = pfnStatGet(&key, &pStat);
    // Only the count matters here, so the statistics are freed before it is judged and the returns
    // below have nothing to release.
    if (pStat != nullptr) {
        if (auto pfnStatFree = FCACHE_SYM(lib, ORVAFlashCacheStatFree)) {
            pfnStatFree(&pStat);
        }
    }
    if (cCaches < 0) {
        ORVA_LOG("failed to get statistic of flashcache %s", pInput->pSpace->szPath);
        return -1;
    }
    // No cache gives -1, just as a failed query does; only the log tells them apart.
    if (cCaches == 0) {
        ORVA_LOG("no flashcache found for space [%s]", pInput->pSpace->szPath);
        return -1;
    }
    *pfAlive = 1;
    return 0;
}

// Nothing to prepare: each operation opens the library for itself.
int FlashCacheInit(int /*mode*/)
{
    return 0;
}

// Answers yes or no, with bad parameters counting as no. Only volumes and iSCSI spaces can have
// this layer.
int FlashCacheCanDo(const VSPACE_CAN_DO_INPUT *pInput)
{
    if (pInput == nullptr) {
        ORVA_LOG("bad parameters");
        return 0;
    }
    if (pInput->spaceType != ORVA_SPACE_TYPE_VOLUME && pInput->spaceType != ORVA_SPACE_TYPE_ISCSI) {
        return 0;
    }
    // With fFirst set, the configuration test below is skipped.
    if (pInput->fFirst != 0) {
        return 1;
    }
    // These three actions need a configuration: action 2 without one gives 0, while action 1
    // without one gives 1.
    if (pInput->action == 0 || pInput->action == 2 || pInput->action == 4) {
        return pInput->pConfig != nullptr ? 1 : 0;
    }
    return 1;
}

int FlashCacheSupported(void)
{
    // Results other than 1, errors included, count as not supported.
    return OLIBCFileCheckKeyValue("/etc.defaults/orvainfo.conf", "support_ssd_cache", "yes", 0) == 1 ? 1 : 0;
}

// Searches a configuration set that is already in memory by RAID uuid. Bad parameters and lookup
// failures return 0, the same as no match.
int FlashCacheConfigSearch(const VSPACE_CONF_SEARCH *pSearch, void **ppConfig)
{
    if (pSearch == nullptr || pSearch->szUuid == nullptr || pSearch->pConfigSet == nullptr) {
        ORVA_LOG("bad parameters");
        return 0;
    }
    fcache::Library lib;
    auto pfnConfSearch = FCACHE_SYM(lib, ORVAFlashCacheConfSearch);
    if (pfnConfSearch == nullptr) {
        return 0;
    }
    ORVAFLASHCACHEKEY key = {ORVA_FLASHCACHE_KEY_RAID_UUID, 0, 0, pSearch->szUuid, nullptr};
    ORVAFLASHCACHECONF *pFound = nullptr;
    if (pfnConfSearch(&key, static_cast<ORVAFLASHCACHECONF *>(pSearch->pConfigSet), &pFound) != 1) {
        return 0;
    }
    // A null ppConfig asks only whether there is a match.
    if (ppConfig != nullptr) {
        *ppConfig = pFound;
    }
    return 1;
}

// The set stays usable after `lib` is closed, because the library remains mapped. The caller gives
// it back through FlashCacheConfigFree.
void *FlashCacheConfigGet(void)
{
    fcache::Library lib;
    auto pfnConfigGet = FCACHE_SYM(lib, ORVAFlashCacheConfigGet);
    ORVAFLASHCACHECONF *pSet = nullptr;
    if (pfnConfigGet == nullptr || pfnConfigGet(nullptr, &pSet) < 0) {
        ORVA_LOG("Failed to get cache config");
        return nullptr;
    }
    return pSet;
}

void FlashCacheConfigFree(void *pConfigSet)
{
    if (pConfigSet == nullptr) {
        return;
    }
    // This handle need not be the one through which the set was obtained.
    fcache::Library lib;
    if (auto pfnConfigFree = FCACHE_SYM(lib, ORVAFlashCacheConfigFree)) {
        pfnConfigFree(static_cast<ORVAFLASHCACHECONF *>(pConfigSet));
    }
}

}  // namespace orva::vspace
