// A cached space's reference path or RAID uuid changed: its stored cache
// configuration and its SSD space's block follow.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../vspace/vspace_layer_rows.h"
#include "fcache_internal.h"
#include "orva/errcheck.h"

namespace orva::vspace {

namespace {

// Replaces a library-owned text by a heap copy: false when out of memory
// (the old text then stays).
bool Replace(char **pszField, const char *szNew)
{
    // Copied before the old text is freed, so szNew may even point into the old text.
    char *sz = strdup(szNew);
    if (sz == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    free(*pszField);
    *pszField = sz;
    return true;
}

// The SSD space's block names the cached space by its RAID uuid.
void SsdBlockReferenceSet(const char *szSpacePath, const char *szNewUuid)
{
    // Only the space path is given, so ORVASpaceSsdCacheInfoGet goes from it through the cache
    // device to the SSD space. Failures in this function are logged and not returned: the caller
    // goes on to update the configuration.
    VSPACE_SSD_CACHE_QUERY query = {nullptr, const_cast<char *>(szSpacePath), nullptr};
    ORVASPACEINFO *pSsd = nullptr;
    if (ORVASpaceSsdCacheInfoGet(&query, &pSsd) != 0) {
        ORVA_LOG("failed to get SSD Space by space path [%s]", szSpacePath);
        return;
    }
    orva::ScopeExit freeSsd([&] { ORVASpaceInfoFree(pSsd); });
    ORVA_BLOCK *pBlock = ORVASpaceBlockAlloc();
    if (pBlock == nullptr) {
        ORVA_LOG("failed to alloc SSD orvablock for space path [%s]", szSpacePath);
        return;
    }
    orva::ScopeExit freeBlock([&] { ORVASpaceBlockFree(pBlock); });
    // The block is read first and written back with one field changed, so its other fields keep
    // their values. Success is 1 for this call but 0 for ORVASpaceBlockSet.
    if (ORVASpaceBlockGet(pSsd, pBlock) != 1) {
        ORVA_LOG("failed to get SSD orvablock of SSD space path [%s]", pSsd->szPath);
        return;
    }
    snprintf(pBlock->szReference, sizeof(pBlock->szReference), "%s", szNewUuid);
    if (ORVASpaceBlockSet(pSsd, pBlock) != 0) {
        ORVA_LOG("failed to set SSD orvablock of SSD space path [%s]", pSsd->szPath);
    }
}

}  // namespace

// Handles a new reference path, a new RAID uuid or both in one call. It finds the stored
// configuration by the old uuid, edits it in memory, stores it and, last, removes the record under
// the old uuid. A flags value of 0 is an error, while flags with neither known bit succeed without
// doing anything.
int FlashCacheReferenceChange(const VSPACE_REFERENCE_CHANGE *pChange)
{
    if (pChange == nullptr || pChange->pSpace == nullptr || pChange->flags == 0) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    const bool fPath = (pChange->flags & VSPACE_REFERENCE_CHANGE_PATH) != 0;
    const bool fUuid = (pChange->flags & VSPACE_REFERENCE_CHANGE_RAID_UUID) != 0;
    if (!fPath && !fUuid) {
        return 0;
    }
    fcache::Library lib;
    auto pfnConfigGet = FCACHE_SYM(lib, ORVAFlashCacheConfigGet);
    auto pfnConfSearch = FCACHE_SYM(lib, ORVAFlashCacheConfSearch);
    auto pfnConfigSet = FCACHE_SYM(lib, ORVAFlashCacheConfigSet);
    auto pfnConfigDelete = FCACHE_SYM(lib, ORVAFlashCacheConfigDelete);
    auto pfnConfigFree = FCACHE_SYM(lib, ORVAFlashCacheConfigFree);
    // Checked together before anything changes, so a missing symbol cannot stop the update half
    // way.
    if (pfnConfigGet == nullptr || pfnConfSearch == nullptr || pfnConfigSet == nullptr || pfnConfigDelete == nullptr ||
        pfnConfigFree == nullptr) {
        return -1;
    }
    ORVAFLASHCACHECONF *pSet = nullptr;
    if (pfnConfigGet(nullptr, &pSet) < 0) {
        ORVA_LOG("Failed to get cache config");
        return -1;
    }
    // Locals are destroyed in reverse order, so the set is freed while `lib` is still open.
    orva::ScopeExit freeSet([&] {
        if (pSet != nullptr) {
            pfnConfigFree(pSet);
        }
    });
    // The set holds every cache's configuration: only this space's changes,
    // found by its RAID uuid as it was before the change.
    char *szSpaceUuid = fUuid ? nullptr : ORVASpaceUuidGet(pChange->pSpace);
    orva::ScopeExit freeUuid([&] { free(szSpaceUuid); });
    // For a changed uuid the caller must supply the old one; for a path change alone, the space's
    // present uuid is still the key. Only the latter is a heap text, and freeUuid releases it.
    const char *szOldUuid = fUuid ? pChange->szOldRaidUuid : szSpaceUuid;
    ORVAFLASHCACHECONF *pConf = nullptr;
    // A null uuid is passed over here and leaves pConf null, which the checks below turn into an
    // error.
    if (pSet != nullptr && szOldUuid != nullptr) {
        ORVAFLASHCACHEKEY key = {ORVA_FLASHCACHE_KEY_RAID_UUID, 0, 0, const_cast<char *>(szOldUuid), nullptr};
        if (pfnConfSearch(&key, pSet, &pConf) != 1) {
            pConf = nullptr;
        }
    }
    if (fPath && pChange->szNewReferencePath == nullptr) {
        ORVA_LOG("bad parameters, please provide szNewReferencePath");
        return -1;
    }
    if (fUuid && (pChange->szOldRaidUuid == nullptr || pChange->szNewRaidUuid == nullptr)) {
        ORVA_LOG("bad parameters, please provide RAID UUID (old: %s, new: %s)",
                 pChange->szOldRaidUuid != nullptr ? pChange->szOldRaidUuid : "",
                 pChange->szNewRaidUuid != nullptr ? pChange->szNewRaidUuid : "");
        return -1;
    }
    if (pConf == nullptr) {
        ORVA_LOG("Failed to get cache config");
        return -1;
    }
    // Changes the copy in memory only; pfnConfigSet below makes it lasting.
    if (fPath && !Replace(&pConf->szReference, pChange->szNewReferencePath)) {
        return -1;
    }
    bool fUuidChanged = false;
    if (fUuid) {
        // Comes before the comparison, so the block is written even when the configuration already
        // has the new uuid.
        SsdBlockReferenceSet(pChange->pSpace->szPath, pChange->szNewRaidUuid);
        // If the old and new uuid are both "A", fUuidChanged stays false. The removal below would
        // otherwise delete by "A" the very record that was just stored.
        if (pConf->szRaidUuid == nullptr || strcmp(pConf->szRaidUuid, pChange->szNewRaidUuid) != 0) {
            if (!Replace(&pConf->szRaidUuid, pChange->szNewRaidUuid)) {
                return -1;
            }
            fUuidChanged = true;
        }
    }
    // The new record is stored before the old one is removed, so a failure here leaves the old one
    // in place.
    if (pfnConfigSet(pConf) < 0) {
        ORVA_LOG("failed to remove cache config %s", pConf->szDevice != nullptr ? pConf->szDevice : "");
        return -1;
    }
    if (fUuidChanged) {
        ORVAFLASHCACHEKEY key = {ORVA_FLASHCACHE_KEY_RAID_UUID, 0, 0, pChange->szOldRaidUuid, nullptr};
        // The new record is already stored, so a leftover old one is logged and the change still
        // counts as done.
        if (pfnConfigDelete(&key) < 0) {
            ORVA_LOG("failed to remove cache config by space UUID [%s]", pChange->szOldRaidUuid);
        }
    }
    return 0;
}

}  // namespace orva::vspace
