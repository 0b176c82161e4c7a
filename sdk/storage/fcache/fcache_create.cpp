// Making an SSD cache: from a configuration given (create) or stored (load).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "../vspace/vspace_layer_rows.h"
#include "fcache_internal.h"
#include "orva/errcheck.h"

namespace orva::vspace {

namespace {

// szOut must hold VSPACE_LAYER_DEVICE_SIZE bytes: the bound is that constant, not a size from the
// caller.
void CopyDevice(const char *szDevice, char *szOut)
{
    snprintf(szOut, VSPACE_LAYER_DEVICE_SIZE, "%s", szDevice);
}

}  // namespace

// Makes a new cache of the largest allowed size and then stores its configuration. If storing
// fails, the new cache is removed again. szOut is written as the last step, so a failure leaves it
// as it was.
int FlashCacheCreate(const VSPACE_LAYER_INPUT *pInput, char *szOut)
{
    if (pInput == nullptr || pInput->pSpace == nullptr || szOut == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A missing configuration is a success: no cache is made and szOut stays untouched, so 0 alone
    // does not prove that there is a device name.
    if (pInput->pConfig == nullptr) {
        syslog(LOG_DEBUG, "%s:%d No configuration specified [%s]", ORVA_SRC, __LINE__, "FlashCache_Create");
        return 0;
    }
    auto *pConf = static_cast<ORVAFLASHCACHECONF *>(pInput->pConfig);
    fcache::Library lib;
    const uint64_t kb = fcache::MaxCacheSizeGet(lib, pConf->szSsdPath, pConf->szDevice);
    if (kb == 0) {
        ORVA_LOG("Failed to get max cache size");
        return -1;
    }
    // Every symbol first: a cache once made must be storable or removable.
    auto pfnCreate = FCACHE_SYM(lib, ORVAFlashCacheCreate);
    auto pfnConfigSet = FCACHE_SYM(lib, ORVAFlashCacheConfigSet);
    auto pfnDelete = FCACHE_SYM(lib, ORVAFlashCacheDelete);
    if (pfnCreate == nullptr || pfnConfigSet == nullptr || pfnDelete == nullptr) {
        return -1;
    }
    ORVAFLASHCACHECREATE create = {pConf->szSsdPath, pConf->szDevice, 0, kb, {}};
    // The length is that of the target array, so the settings in the configuration must be at
    // least as long.
    memcpy(create.settings, pConf->settings, sizeof(create.settings));
    char szDevice[VSPACE_LAYER_DEVICE_SIZE] = {};
    if (pfnCreate(&create, szDevice, sizeof(szDevice)) < 0) {
        return -1;
    }
    if (pfnConfigSet(pConf) < 0) {
        ORVA_LOG("failed to remove cache config %s", pConf->szDevice);
        // A cache that no configuration records could never be loaded again.
        if (pfnDelete(szDevice, nullptr) < 0) {
            // A failed removal is only logged, as the result is -1 either way.
            ORVA_LOG("failed to remove flashcache %s [0x%04X %s:%d]", szDevice, OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
        }
        return -1;
    }
    CopyDevice(szDevice, szOut);
    return 0;
}

// Rebuilds a cache whose configuration is already stored, so nothing is written back to the
// configuration here. The SSD is found by its uuid among the cache-type spaces, and the path it
// has now is used instead of the one in the configuration.
int FlashCacheLoad(const VSPACE_LAYER_INPUT *pInput, char *szOut)
{
    if (pInput == nullptr || pInput->szDevice == nullptr || pInput->pConfig == nullptr || szOut == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("bad parameters");
        return -1;
    }
    auto *pConf = static_cast<ORVAFLASHCACHECONF *>(pInput->pConfig);
    ORVASPACEINFO *pList = nullptr;
    // Captured by reference because pList is still null here and is filled by the enumeration
    // below.
    orva::ScopeExit freeList([&] { ORVASpaceInfoFree(pList); });
    if (ORVASpaceInfoEnumByType(ORVA_SPACE_TYPE_CACHE, &pList) <= 0) {
        ORVA_LOG("No SSD Cache found, [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        // Set after the log line, which would otherwise print this code instead of the error
        // record left by the failed call.
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
        return -1;
    }
    const ORVASPACEINFO *pSsd = nullptr;
    // Stops at the first match. pSsd points into pList, so the list has to live until the create
    // call has used its path.
    for (const ORVASPACEINFO *p = pList; p != nullptr && pSsd == nullptr; p = p->pNext) {
        // The uuid is a heap text of its own and is freed in each round, also for the match. A
        // null uuid on either side never matches.
        char *szUuid = ORVASpaceUuidGet(p);
        if (szUuid != nullptr && pConf->szSsdUuid != nullptr && strcmp(szUuid, pConf->szSsdUuid) == 0) {
            pSsd = p;
        }
        free(szUuid);
    }
    if (pSsd == nullptr) {
        ORVA_LOG("No SSD Cache space found, UUID: %s[0x%04X %s:%d]",
                 pConf->szSsdUuid != nullptr ? pConf->szSsdUuid : "", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
        return -1;
    }
    fcache::Library lib;
    const uint64_t kb = fcache::MaxCacheSizeGet(lib, pSsd->szPath, pConf->szDevice);
    if (kb == 0) {
        ORVA_LOG("Failed to get max cache size");
        return -1;
    }
    auto pfnCreate = FCACHE_SYM(lib, ORVAFlashCacheCreate);
    if (pfnCreate == nullptr) {
        return -1;
    }
    // The const_cast only fits the field's type; the path still belongs to pList.
    ORVAFLASHCACHECREATE create = {const_cast<char *>(pSsd->szPath), pInput->szDevice, 0, kb, {}};
    memcpy(create.settings, pConf->settings, sizeof(create.settings));
    char szDevice[VSPACE_LAYER_DEVICE_SIZE] = {};
    if (pfnCreate(&create, szDevice, sizeof(szDevice)) < 0) {
        return -1;
    }
    CopyDevice(szDevice, szOut);
    return 0;
}

}  // namespace orva::vspace
