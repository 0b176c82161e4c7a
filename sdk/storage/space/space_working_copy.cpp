/*
 * Builds a copy of a space with refreshed state, leaving the source as it was. WorkingCopy copies
 * the struct flat, gives it its own array list and volume group, and then derives size, device
 * type, status and container from them. LiveArrays queries each array anew, while VgDup copies the
 * recorded group and refreshes just the sizes of its volumes. The caller owns the result, a single
 * unlinked node.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

// The live state of the source's arrays, in the source's order; arrays no
// longer running are left out. Each keeps the uuid the map gave it.
ORVARAIDLIST *LiveArrays(const ORVARAIDLIST *pSrc)
{
    ORVARAIDLIST *pList = nullptr;
    // ppTail is the link to fill next, which keeps the source's order without walking the list
    // again.
    ORVARAIDLIST **ppTail = &pList;
    for (; pSrc != nullptr; pSrc = pSrc->pNext) {
        if (pSrc->pInfo == nullptr) {
            continue;
        }
        RAID_INFO *pLive = nullptr;
        if (ORVARaidInfoGet(pSrc->pInfo->szPath, &pLive) != 1 || pLive == nullptr) {
            continue;
        }
        memcpy(pLive->szUuid, pSrc->pInfo->szUuid, sizeof(pLive->szUuid));
        auto *pNode = static_cast<ORVARAIDLIST *>(calloc(1, sizeof(ORVARAIDLIST)));
        // Out of memory drops this array and goes on. No node holds the live info yet, so it is
        // freed here.
        if (pNode == nullptr) {
            ORVARaidInfoFree(pLive);
            continue;
        }
        pNode->pInfo = pLive;
        *ppTail = pNode;
        ppTail = &pNode->pNext;
    }
    return pList;
}

}  // namespace

namespace orva::space {

// Copies the group field by field, with volume and disk lists of its own. Null means that a part
// could not be duplicated; the partial copy is freed first.
ORVAVGINFO *VgDup(const ORVAVGINFO *pVg)
{
    ORVAVGINFO *pNew = ORVALvmVgInfoAlloc();
    if (pNew == nullptr) {
        return nullptr;
    }
    pNew->designedPVCount = pVg->designedPVCount;
    pNew->fNormal = pVg->fNormal;
    memcpy(pNew->szName, pVg->szName, sizeof(pNew->szName));
    memcpy(pNew->szPath, pVg->szPath, sizeof(pNew->szPath));
    memcpy(pNew->szUUID, pVg->szUUID, sizeof(pNew->szUUID));
    pNew->ullTotalSize = pVg->ullTotalSize;
    pNew->ullFreeSize = pVg->ullFreeSize;
    pNew->ullExtentSize = pVg->ullExtentSize;
    // The duplication runs only for a list that exists, so a null result can be read as a failure.
    if (pVg->pLVList != nullptr) {
        pNew->pLVList = ORVALvmLvListDup(pVg->pLVList);
        if (pNew->pLVList == nullptr) {
            ORVALvmVgInfoFree(pNew);
            return nullptr;
        }
    }
    // A volume whose device gives no size keeps the copied one.
    for (ORVALVINFO *pLv = pNew->pLVList; pLv != nullptr; pLv = pLv->pNext) {
        uint64_t ullSize = 0;
        if (ORVASpaceDeviceSizeGet(pLv->szMapperPath, &ullSize) == 0) {
            pLv->ullSize = ullSize;
        }
    }
    for (int i = 0; pVg->pslPVList != nullptr && i < pVg->pslPVList->nItem; i++) {
        if (OLIBCSzListPush(&pNew->pslPVList, OLIBCSzListGet(pVg->pslPVList, i)) < 0) {
            ORVALvmVgInfoFree(pNew);
            return nullptr;
        }
    }
    return pNew;
}

// With fLv set the group is left out, and the size then comes from the space's own device instead
// of the group's total.
ORVASPACEINFO *WorkingCopy(const ORVASPACEINFO *pSrc, bool fLv)
{
    ORVASPACEINFO *pCopy = ORVASpaceInfoAlloc();
    if (pCopy == nullptr) {
        ORVA_LOG("Failed to alloc for space '%s'(reference path: '%s'). errno=%m", pSrc->szPath, pSrc->szReference);
        return nullptr;
    }
    *pCopy = *pSrc;
    // The flat copy still shares these pointers with the source. They are replaced before the
    // first path that frees the copy, which would otherwise reach the source's lists.
    pCopy->pNext = nullptr;
    pCopy->pVgInfo = nullptr;
    pCopy->pRaidList = LiveArrays(pSrc->pRaidList);
    if (!fLv && pSrc->pVgInfo != nullptr) {
        pCopy->pVgInfo = VgDup(pSrc->pVgInfo);
        if (pCopy->pVgInfo == nullptr) {
            ORVA_LOG("Failed to alloc for space '%s'(reference path: '%s'). errno=%m", pSrc->szPath,
                     pSrc->szReference);
            ORVASpaceInfoFree(pCopy);
            return nullptr;
        }
    }
    // Only the copy's reference becomes the pool path; the source keeps the literal.
    if (strcmp(pCopy->szReference, "@storage_pool") == 0) {
        CopyCut(pCopy->szReference, sizeof(pCopy->szReference), pCopy->szPoolPath);
    }
    pCopy->szSnapOriginDev[0] = '\0';
    pCopy->szTopLayerDev[0] = '\0';
    switch (pCopy->spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
    case ORVA_SPACE_TYPE_CACHE:
    case ORVA_SPACE_TYPE_UNUSED:
    case ORVA_SPACE_TYPE_POOL:
        // A group gives its total size. Without one a pool keeps the copied size, and the other
        // types ask the device, keeping the copied size if that fails.
        if (pCopy->pVgInfo != nullptr) {
            pCopy->ullSize = pCopy->pVgInfo->ullTotalSize;
        } else if (pCopy->spaceType != ORVA_SPACE_TYPE_POOL) {
            uint64_t ullSize = 0;
            if (ORVASpaceDeviceSizeGet(pSrc->szPath, &ullSize) == 0) {
                pCopy->ullSize = ullSize;
            }
        }
        break;
    // An unknown type is logged but not refused; the copy is still completed and returned.
    default:
        ORVA_LOG("bad space type: %d", static_cast<int>(pCopy->spaceType));
        break;
    }
    // These come last because StatusSet reads the arrays and the group put in place above.
    DevTypeSet(pCopy);
    StatusSet(pCopy);
    ContainerSet(pCopy);
    return pCopy;
}

}  // namespace orva::space
