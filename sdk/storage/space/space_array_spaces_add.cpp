// The spaces of the running arrays, rebuilt from their space blocks (read
// from the members, or made up for arrays above md100), the live volume
// groups, and, for what the disks cannot describe, the current map.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace orva::space {
namespace {

// A text that would be cut names something else: such a record is left out.
bool Fits(int cch, size_t cb)
{
    // snprintf returns the length the full text needs, without its ending zero, so a result equal
    // to the buffer size is already cut: with 16 bytes, 15 fits and 16 does not.
    if (cch < 0 || static_cast<size_t>(cch) >= cb) {
        ORVA_LOG("text too long");
        return false;
    }
    return true;
}

// The copy carries the uuid read from the members: the array record itself
// never has one, and the map would lose it (spaces are known by it).
bool RaidAppend(ORVASPACEINFO *pSpace, const RAID_INFO *pArray, const char *szUuid)
{
    // pArray stays with the enumerated list, which ArraySpacesAdd frees on return, so the space
    // must hold a duplicate of its own.
    RAID_INFO *pDup = ORVARaidInfoDup(pArray);
    if (pDup != nullptr) {
        CopyCut(pDup->szUuid, sizeof(pDup->szUuid), szUuid);
    }
    // The node is only allocated when the duplicate exists, so the one null test below covers both
    // failures.
    ORVARAIDLIST *pNode = pDup != nullptr ? static_cast<ORVARAIDLIST *>(calloc(1, sizeof(ORVARAIDLIST))) : nullptr;
    if (pNode == nullptr) {
        ORVARaidInfoFree(pDup);
        ORVA_LOG("Failed to push RAID info [%s] into list, errno=%m", pArray->szPath);
        return false;
    }
    pNode->pInfo = pDup;
    // Walking the links rather than the nodes lets an empty list and a filled one share the same
    // append, and keeps the arrays in the order they were added.
    ORVARAIDLIST **pp = &pSpace->pRaidList;
    while (*pp != nullptr) {
        pp = &(*pp)->pNext;
    }
    *pp = pNode;
    return true;
}

// The array's block into pBlock (reset first): 0, or -1 (no record).
int ArrayBlockGet(const RAID_INFO *pArray, const char *szUuid, const LVM_VG_SB_LIST *pVgs, ORVA_BLOCK *pBlock)
{
    // One block serves all the arrays in turn, so what the previous array left must go first.
    ORVASpaceBlockReset(pBlock);
    int mdId = -1;
    char chEnd = 0;
    // The extra %c catches trailing text: "/dev/md2" converts one item and passes, while
    // "/dev/md2p1" converts two and is refused.
    if (sscanf(pArray->szPath, "/dev/md%d%c", &mdId, &chEnd) != 1 || mdId < 0) {
        ORVA_LOG("Failed to get mdId: %s", pArray->szPath);
        return -1;
    }
    if (mdId <= 100) {
        // Only 1 means a block was read; here 0 is as much a failure as a negative result, and the
        // array gets no record.
        int r = ORVASpaceRaidBlockGet(pArray, pBlock);
        if (r != 1) {
            ORVA_LOG("Failed to get ORVA-block of '%s', ret=%d", pArray->szPath, r);
            ORVA_LOG("Failed to get orva block: %s", pArray->szPath);
            return -1;
        }
        return 0;
    }
    // Disks of arrays above md100 never carry a block: make one up.
    pBlock->spaceType = ORVA_SPACE_TYPE_VOLUME;
    if (OLIBCSzListPush(&pBlock->pslRaidUuids, szUuid) < 0) {
        return -1;
    }
    LVM_VG_SB *pVg = nullptr;
    // The filter takes a group uuid or a device path; here the path finds the group that this
    // array belongs to.
    LVM_VG_SB_FILTER filter = {nullptr, pArray->szPath};
    if (ORVALvmVgSbListSearch(pVgs, &filter, &pVg) < 0) {
        ORVA_LOG("Failed to search LVM sb of '%s'", pArray->szPath);
        ORVA_LOG("Failed to get orva block: %s", pArray->szPath);
        return -1;
    }
    // No group on the array means the volume sits directly on it, and the name comes from the
    // array number: md103 becomes "/volumeX3".
    if (pVg == nullptr) {
        pBlock->fHasVg = 0;
        snprintf(pBlock->szReference, sizeof(pBlock->szReference), "/volumeX%d", mdId - 100);
        return 0;
    }
    int vgNum = -1;
    // The volume takes its number from the group, "/dev/vg3" giving "/volume3"; a path with
    // anything after the number is refused.
    if (sscanf(pVg->szPath, "/dev/vg%d%c", &vgNum, &chEnd) != 1 || vgNum < 0) {
        ORVA_LOG("bad vg path: '%s'", pVg->szPath);
        return -1;
    }
    pBlock->fHasVg = 1;
    CopyCut(pBlock->szVgPath, sizeof(pBlock->szVgPath), pVg->szPath);
    CopyCut(pBlock->szVgUuid, sizeof(pBlock->szVgUuid), pVg->szUUID);
    // With no block to tell the intended number of physical volumes, the number present now is
    // used.
    pBlock->designedPVCount = pVg->pslPVList != nullptr ? static_cast<uint32_t>(pVg->pslPVList->nItem) : 0;
    snprintf(pBlock->szReference, sizeof(pBlock->szReference), "/volume%d", vgNum);
    return 0;
}

// The current map's record of an array that the disks cannot describe:
// the record (the caller's), or null.
ORVASPACEINFO *Adopt(const RAID_INFO *pArray, const ORVASPACEINFO *pList)
{
    ORVASPACEINFO *pPools = nullptr;
    ORVASPACEINFO *pVols = nullptr;
    if (ORVASpaceInfoEnumByType(ORVA_SPACE_TYPE_POOL, &pPools) < 0) {
        ORVA_LOG("failed to enum pool. [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return nullptr;
    }
    if (ORVASpaceInfoEnumByType(ORVA_SPACE_TYPE_VOLUME | ORVA_SPACE_TYPE_ISCSI, &pVols) < 0) {
        ORVA_LOG("failed to enum volume/Lun. [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        ORVASpaceInfoFree(pPools);
        return nullptr;
    }
    ORVASPACEFILTER filter = {};
    filter.szArrayPath = pArray->szPath;
    ORVASPACEINFO *pFound = nullptr;
    ORVASPACEINFO *pAdopted = nullptr;
    // Pools are tried before volumes and LUNs. Splitting the record off its list hands it to this
    // function, so freeing the lists below does not take it along.
    if (ORVASpaceInfoSearch(pPools, &filter, &pFound) == 1) {
        pAdopted = ORVASpaceSplitFromList(&pPools, pFound);
        snprintf(pAdopted->szReference, sizeof(pAdopted->szReference), "@storage_pool");
    } else {
        for (ORVASPACEINFO *p = pVols; p != nullptr; p = p->pNext) {
            // A path equal to the pool path marks a space that is its own pool, as ArraySpaceMake
            // writes it; a volume carved out of a pool must not stand in for the array.
            if (ORVASpaceFilterMatch(&filter, p) && strcmp(p->szPath, p->szPoolPath) == 0) {
                pAdopted = ORVASpaceSplitFromList(&pVols, p);
                // The loop has to stop here, since p no longer belongs to the list being walked.
                break;
            }
        }
    }
    ORVASpaceInfoFree(pPools);
    ORVASpaceInfoFree(pVols);
    // Two arrays of one space would both find the same record. The second sees its path already in
    // pList and drops its copy, so the space is listed once.
    if (pAdopted != nullptr) {
        ORVASPACEFILTER byPath = {};
        byPath.szPath = pAdopted->szPath;
        if (ORVASpaceInfoSearch(pList, &byPath, nullptr) == 1) {
            ORVASpaceInfoFree(pAdopted);
            pAdopted = nullptr;
        }
    }
    return pAdopted;
}

// A new record of the array: 1 with *ppNew; 0 when it joined a space of
// the list; -1 when it gets no record.
int ArraySpaceMake(const RAID_INFO *pArray, const LVM_VG_SB_LIST *pVgs, ORVA_BLOCK *pBlock, ORVASPACEINFO *pList,
                   ORVASPACEINFO **ppNew)
{
    char szUuid[64];
    if (ORVARaidUuidGet(pArray->szPath, szUuid, sizeof(szUuid)) != 1 ||
        ArrayBlockGet(pArray, szUuid, pVgs, pBlock) != 0) {
        return -1;
    }
    LVM_VG_SB *pLive = nullptr;
    if (pBlock->fHasVg) {
        // A group may span several arrays. If md3 and md4 share one, md3 creates the record and
        // md4 only joins its RAID list; the 0 returned then keeps MetaAdd from running twice for
        // one space.
        for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
            if (p->pVgInfo != nullptr && strcmp(p->pVgInfo->szUUID, pBlock->szVgUuid) == 0) {
                RaidAppend(p, pArray, szUuid);
                return 0;
            }
        }
        LVM_VG_SB_FILTER filter = {pBlock->szVgUuid, nullptr};
        ORVALvmVgSbListSearch(pVgs, &filter, &pLive);
        // The block names a group that is not live. The current map's record is preferred; without
        // one, the record is built from the block alone and keeps fNormal at 0.
        if (pLive == nullptr) {
            if ((*ppNew = Adopt(pArray, pList)) != nullptr) {
                return 1;
            }
        }
    }
    ORVASPACEINFO *pNew = ORVASpaceInfoAlloc();
    if (pNew == nullptr) {
        return -1;
    }
    // Until *ppNew is set the record belongs to this function, so each early return below has to
    // free it.
    if (!RaidAppend(pNew, pArray, szUuid)) {
        ORVASpaceInfoFree(pNew);
        return -1;
    }
    pNew->spaceType = pBlock->spaceType;
    switch (pBlock->spaceType) {
    case ORVA_SPACE_TYPE_CACHE:
        // The prefix adds 11 characters, so a reference that fitted in the block may not fit here:
        // "/volume1" becomes "@ssd_cache:/volume1".
        if (!Fits(snprintf(pNew->szReference, sizeof(pNew->szReference), "@ssd_cache:%s", pBlock->szReference),
                  sizeof(pNew->szReference))) {
            ORVASpaceInfoFree(pNew);
            return -1;
        }
        break;
    case ORVA_SPACE_TYPE_UNUSED:
        snprintf(pNew->szReference, sizeof(pNew->szReference), "@unused");
        break;
    case ORVA_SPACE_TYPE_POOL:
        snprintf(pNew->szReference, sizeof(pNew->szReference), "@storage_pool");
        break;
    default:
        CopyCut(pNew->szReference, sizeof(pNew->szReference), pBlock->szReference);
        break;
    }
    if (pBlock->fHasVg) {
        ORVAVGINFO *pVg = ORVALvmVgInfoAlloc();
        if (pVg == nullptr) {
            ORVA_LOG("Failed to alloc LVM VG info, errno=%m");
            ORVASpaceInfoFree(pNew);
            return -1;
        }
        pNew->pVgInfo = pVg;
        CopyCut(pVg->szPath, sizeof(pVg->szPath), pBlock->szVgPath);
        CopyCut(pVg->szUUID, sizeof(pVg->szUUID), pBlock->szVgUuid);
        // The name is the path without its "/dev/", so "/dev/vg1" gives "vg1"; any other path
        // leaves it empty.
        CopyCut(pVg->szName, sizeof(pVg->szName), strncmp(pVg->szPath, "/dev/", 5) == 0 ? pVg->szPath + 5 : "");
        pVg->designedPVCount = static_cast<int32_t>(pBlock->designedPVCount);
        pVg->fNormal = 0;
        // Sizes and logical volumes can only come from the live group. Its volume list is
        // duplicated because pLive belongs to pVgs, which is freed when ArraySpacesAdd returns.
        if (pLive != nullptr) {
            pVg->ullTotalSize = pLive->ullSize;
            pVg->ullFreeSize = pLive->ullFree;
            pVg->ullExtentSize = pLive->ullExtentSize;
            pVg->fNormal = 1;
            pVg->pLVList = ORVALvmLvListDup(pLive->pLVList);
            for (ORVALVINFO *pLv = pVg->pLVList; pLv != nullptr; pLv = pLv->pNext) {
                // The volume's reference and type are worked out from its name together with the
                // block and the group path, and written into the duplicate only.
                ORVAPOOLLVPARSE ctx = {pBlock, pLv->szName, pLive->szPath};
                ORVASpacePoolLvNameParse(&ctx, pLv->szReference, sizeof(pLv->szReference), &pLv->referenceType);
            }
        }
        // A pool is known by its group, such as "/dev/vg1", and the other types by the one volume
        // inside it, "/dev/vg1/lv".
        switch (pBlock->spaceType) {
        case ORVA_SPACE_TYPE_VOLUME:
        case ORVA_SPACE_TYPE_ISCSI:
        case ORVA_SPACE_TYPE_CACHE:
        case ORVA_SPACE_TYPE_UNUSED:
            if (!Fits(snprintf(pNew->szPath, sizeof(pNew->szPath), "%s/lv", pVg->szPath), sizeof(pNew->szPath))) {
                ORVASpaceInfoFree(pNew);
                return -1;
            }
            break;
        case ORVA_SPACE_TYPE_POOL:
            CopyCut(pNew->szPath, sizeof(pNew->szPath), pVg->szPath);
            break;
        default:
            ORVA_LOG("unknown space type: %d", static_cast<int>(pBlock->spaceType));
            break;
        }
    } else {
        CopyCut(pNew->szPath, sizeof(pNew->szPath), pArray->szPath);
    }
    // A space built from an array is its own pool; Adopt relies on this equality when it later
    // picks the record from the map.
    CopyCut(pNew->szPoolPath, sizeof(pNew->szPoolPath), pNew->szPath);
    *ppNew = pNew;
    return 1;
}

// Hands the new record over to *ppMeta; only a failed allocation gives false, and texts that are
// too long are cut.
bool MetaPush(ORVASPACEMETA **ppMeta, const char *szName, const char *szReuse, const char *szDesc)
{
    ORVASPACEMETA *p = ORVASpaceMetaAlloc();
    if (p == nullptr) {
        ORVA_LOG("failed to alloc space meta, errno=%m");
        return false;
    }
    CopyCut(p->szName, sizeof(p->szName), szName);
    CopyCut(p->szReuseSpaceId, sizeof(p->szReuseSpaceId), szReuse);
    CopyCut(p->szDescription, sizeof(p->szDescription), szDesc);
    ORVASpaceMetaPush(ppMeta, p);
    return true;
}

// Reads the pool's metadata into a hash and adds one record for each key starting with "volume_",
// named like "/dev/vg1/volume_1". Failures are logged and not passed on, so the pool itself stays
// in the map.
void PoolLvMetaAdd(const ORVASPACEINFO *pSpace, ORVASPACEMETA **ppMeta)
{
    OLIBSZHASH *pHash = OLIBCSzHashAlloc(1024);
    if (pHash == nullptr) {
        ORVA_LOG("failed to alloc hash");
        return;
    }
    OLIBSZLIST *pKeys = nullptr;
    if (ORVASpacePoolMetaEnum(pSpace->szPath, &pHash) != 0) {
        ORVA_LOG("failed to enum pool meta of '%s'", pSpace->szPath);
    } else if ((pKeys = OLIBCSzListAlloc(128)) == nullptr) {
        ORVA_LOG("failed to alloc list");
    } else if (OLIBCSzHashEnumKey(pHash, &pKeys) < 0) {
        ORVA_LOG("failed to enum key of hash");
    } else {
        for (int i = 0; i < pKeys->nItem; i++) {
            const char *szKey = OLIBCSzListGet(pKeys, i);
            if (szKey == nullptr || strncmp(szKey, "volume_", 7) != 0) {
                continue;
            }
            char szName[sizeof(ORVASPACEMETA::szName)];
            if (!Fits(snprintf(szName, sizeof(szName), "%s/%s", pSpace->szPath, szKey), sizeof(szName))) {
                // A name that is too long costs only its own record, whereas the failed allocation
                // below ends the loop.
                continue;
            }
            if (!MetaPush(ppMeta, szName, "", OLIBCSzHashGetValue(pHash, szKey))) {
                break;
            }
        }
    }
    OLIBCSzListFree(pKeys);
    OLIBCSzHashFree(pHash);
}

// A pool gets the records of its volumes and then, through the fallthrough, one for itself like
// the other types; a cache gets none.
void MetaAdd(const ORVASPACEINFO *pSpace, const ORVA_BLOCK *pBlock, ORVASPACEMETA **ppMeta)
{
    switch (pSpace->spaceType) {
    case ORVA_SPACE_TYPE_POOL:
        PoolLvMetaAdd(pSpace, ppMeta);
        [[fallthrough]];
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
    case ORVA_SPACE_TYPE_UNUSED:
        MetaPush(ppMeta, pSpace->szPath, pBlock->szUuid, pBlock->szDescription);
        break;
    default:
        break;
    }
}

}  // namespace

// Appends to both of the caller's lists and returns the number of spaces added, 0 when no arrays
// run, or -1 when an enumeration or allocation fails. An array that gets no record is skipped
// without failing the call.
int ArraySpacesAdd(ORVASPACEINFO **ppList, ORVASPACEMETA **ppMeta)
{
    LVM_VG_SB_LIST *pVgs = nullptr;
    if (ORVALvmVgSbEnum(&pVgs) < 0) {
        ORVA_LOG("Failed to enum LVM VG list");
        return -1;
    }
    ScopeExit freeVgs([&] { ORVALvmVgSbListFree(pVgs); });
    ORVARAIDLIST *pArrays = nullptr;
    int cArrays = ORVARaidInfoEnum(&pArrays);
    // A passing md failure must not make every space vanish from the map.
    if (cArrays < 0) {
        ORVA_LOG("Failed to enum RAID list");
        return -1;
    }
    ScopeExit freeArrays([&] { ORVARaidListFree(pArrays); });
    if (cArrays == 0 || pArrays == nullptr) {
        return 0;
    }
    ORVA_BLOCK *pBlock = ORVASpaceBlockAlloc();
    if (pBlock == nullptr) {
        ORVA_LOG("Failed to alloc space block");
        return -1;
    }
    ScopeExit freeBlock([&] { ORVASpaceBlockFree(pBlock); });
    int cAdded = 0;
    for (const ORVARAIDLIST *pNode = pArrays; pNode != nullptr; pNode = pNode->pNext) {
        const RAID_INFO *pArray = pNode->pInfo;
        // Whole paths are compared, so md10 is not mistaken for md1.
        if (pArray == nullptr || strcmp(pArray->szPath, "/dev/md0") == 0 || strcmp(pArray->szPath, "/dev/md1") == 0) {
            continue;
        }
        ORVASPACEINFO *pNew = nullptr;
        // Without listed disks there is no block to read, so the current map is the only source,
        // and no metadata is added.
        if (pArray->pDisks != nullptr) {
            if (ArraySpaceMake(pArray, pVgs, pBlock, *ppList, &pNew) == 1) {
                MetaAdd(pNew, pBlock, ppMeta);
            }
        } else {
            pNew = Adopt(pArray, *ppList);
        }
        if (pNew != nullptr) {
            // Pushed before the next array is handled, because ArraySpaceMake and Adopt search
            // this list for spaces already made.
            ORVASpaceInfoPush(ppList, pNew);
            cAdded++;
        }
    }
    return cAdded;
}

}  // namespace orva::space
