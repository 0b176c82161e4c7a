/*
 * Turns the parsed map into the list that callers work with, applying the filter on the way.
 * Volume, iSCSI, cache and unused spaces give one working copy each, while a pool fans out into
 * its logical volumes and itself. The parsed list is only a source and is freed at the end. A
 * space that cannot be copied is left out without failing the call.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

// Without a filter each record passes. With one, only an answer of exactly 1 does, so any other
// result rejects the record.
bool Passes(const ORVASPACEFILTER *pFilter, const ORVASPACEINFO *pInfo)
{
    return pFilter == nullptr || ORVASpaceFilterMatch(pFilter, pInfo) == 1;
}

// Keeps the record at the end of the list when it passes the filter, else
// frees it.
void KeepOrFree(const ORVASPACEFILTER *pFilter, ORVASPACEINFO *pInfo, ORVASPACEINFO **ppList)
{
    if (Passes(pFilter, pInfo)) {
        ORVASpaceInfoPush(ppList, pInfo);
    } else {
        ORVASpaceInfoFree(pInfo);
    }
}

// A pool: one record per logical volume (sharing one copy of the group,
// counted once per holder), then the pool itself.
void FanOutPool(const ORVASPACEFILTER *pFilter, const ORVASPACEINFO *pParsed, ORVASPACEINFO **ppList)
{
    ORVASPACEINFO *pPool = orva::space::WorkingCopy(pParsed, false);
    if (pPool == nullptr) {
        return;
    }
    // Made when the first record passes the filter, so a pool whose volumes are all rejected
    // leaves no copy without a holder.
    ORVAVGINFO *pShared = nullptr;
    for (const ORVALVINFO *pLv = pPool->pVgInfo->pLVList; pLv != nullptr; pLv = pLv->pNext) {
        ORVASPACEINFO *pRec = orva::space::WorkingCopy(pPool, true);
        if (pRec == nullptr) {
            continue;
        }
        // Filled in before the filter is asked, so that it judges the logical volume and not the
        // pool. A volume "/dev/vg1/volume_1" with reference "/volume1" becomes a space with that
        // path and reference.
        pRec->ullSize = pLv->ullSize;
        pRec->spaceType = pLv->referenceType;
        orva::space::CopyCut(pRec->szReference, sizeof(pRec->szReference), pLv->szReference);
        orva::space::CopyCut(pRec->szPath, sizeof(pRec->szPath), pLv->szPath);
        if (!Passes(pFilter, pRec)) {
            ORVASpaceInfoFree(pRec);
            continue;
        }
        if (pShared == nullptr) {
            pShared = orva::space::VgDup(pPool->pVgInfo);
            if (pShared == nullptr) {
                ORVA_LOG("Failed to alloc for space '%s'(reference path: '%s'). errno=%m", pRec->szPath,
                         pRec->szReference);
                // Only this volume is lost: pShared is still null, so the next one that passes
                // tries the copy again.
                ORVASpaceInfoFree(pRec);
                continue;
            }
        }
        // Raised once for each record that points to the group, so three passing volumes raise it
        // by 3.
        pShared->refCount++;
        pRec->pVgInfo = pShared;
        ORVASpaceInfoPush(ppList, pRec);
    }
    KeepOrFree(pFilter, pPool, ppList);
}

}  // namespace

namespace orva::space {

int MapListGet(const ORVASPACEFILTER *pFilter, ORVASPACEINFO **ppList)
{
    ORVASPACEINFO *pParsed = nullptr;
    if (ORVASpaceMapFileParse(ORVA_SPACE_MAP_FILE, &pParsed) < 0) {
        ORVA_LOG("failed to parse spaces of /tmp/space/space_mapping.xml");
        return -1;
    }
    ORVASPACEINFO *pList = nullptr;
    for (const ORVASPACEINFO *p = pParsed; p != nullptr; p = p->pNext) {
        switch (p->spaceType) {
        case ORVA_SPACE_TYPE_VOLUME:
        case ORVA_SPACE_TYPE_ISCSI:
        case ORVA_SPACE_TYPE_CACHE:
        case ORVA_SPACE_TYPE_UNUSED:
            if (ORVASPACEINFO *pCopy = WorkingCopy(p, false)) {
                KeepOrFree(pFilter, pCopy, &pList);
            }
            break;
        case ORVA_SPACE_TYPE_POOL:
            // FanOutPool reads the group without a check, so a pool without one is left out here.
            if (p->pVgInfo != nullptr) {
                FanOutPool(pFilter, p, &pList);
            }
            break;
        default:
            ORVA_LOG("bad space type: %s(%d) ", p->szPath, static_cast<int>(p->spaceType));
            break;
        }
    }
    ORVASpaceInfoFree(pParsed);
    *ppList = pList;
    return 0;
}

}  // namespace orva::space
