// Removing an SSD cache: for good (delete: with its SSD space and its stored
// configuration) or until it is loaded again (unload: the device only).
#include "../vspace/vspace_layer_rows.h"
#include "fcache_internal.h"
#include "orva/errcheck.h"

namespace orva::vspace {

int FlashCacheDelete(const VSPACE_LAYER_INPUT *pInput)
{
    if (pInput == nullptr || pInput->szDevice == nullptr || pInput->pSpace == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    fcache::Library lib;
    // Every symbol first: nothing is removed unless every step can run.
    auto pfnStatGet = FCACHE_SYM(lib, ORVAFlashCacheStatGet);
    auto pfnDelete = FCACHE_SYM(lib, ORVAFlashCacheDelete);
    auto pfnConfigDelete = FCACHE_SYM(lib, ORVAFlashCacheConfigDelete);
    if (pfnStatGet == nullptr || pfnDelete == nullptr || pfnConfigDelete == nullptr) {
        return -1;
    }
    ORVAFLASHCACHEKEY keyDevice = {ORVA_FLASHCACHE_KEY_DEVICE, 0, 0, pInput->szDevice, nullptr};
    ORVAFLASHCACHESTAT *pStat = nullptr;
    const int cCaches = pfnStatGet(&keyDevice, &pStat);
    orva::ScopeExit freeStat([&] {
        if (pStat == nullptr) {
            return;
        }
        if (auto pfnStatFree = FCACHE_SYM(lib, ORVAFlashCacheStatFree)) {
            pfnStatFree(&pStat);
        }
    });
    if (cCaches < 1 || pStat == nullptr) {
        ORVA_LOG("failed to get statistic of flashcache [%s], ret=%d [0x%04X %s:%d]", pInput->szDevice, cCaches,
                 OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    if (pfnDelete(pInput->szDevice, pStat) < 0) {
        ORVA_LOG("failed to remove flashcache [%s] [0x%04X %s:%d]", pInput->szDevice, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    if (ORVASpaceSsdCacheDelete(pStat->szSsdPath) < 0) {
        return -1;
    }
    ORVAFLASHCACHEKEY keyReference = {ORVA_FLASHCACHE_KEY_REFERENCE, 0, 0, nullptr, pInput->pSpace->szReference};
    if (pfnConfigDelete(&keyReference) < 0) {
        ORVA_LOG("failed to remove cache config of %s", pInput->pSpace->szReference);
        return -1;
    }
    return 0;
}

int FlashCacheUnload(const VSPACE_LAYER_INPUT *pInput)
{
    if (pInput == nullptr || pInput->szDevice == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    fcache::Library lib;
    auto pfnDelete = FCACHE_SYM(lib, ORVAFlashCacheDelete);
    if (pfnDelete == nullptr) {
        return -1;
    }
    // The configuration and the SSD space stay, so that load can rebuild it.
    if (pfnDelete(pInput->szDevice, nullptr) < 0) {
        ORVA_LOG("failed to remove flashcache %s [0x%04X %s:%d]", pInput->szDevice, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    return 0;
}

}  // namespace orva::vspace
