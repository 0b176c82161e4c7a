/*
 * Builds the list of volumes from the space enumeration, taking capacity and mount state from each
 * one's file system. Each space becomes a zeroed record pushed at the head, and the list is sorted
 * by number at the end. Once the enumeration has succeeded, the spaces are freed on every way out.
 * The caller owns the result and releases it with ORVAVolInfoListFree; null can mean a failure or
 * no volumes.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/space.h"
#include "orva/volume.h"

namespace {

void CopyCut(char *szOut, size_t cbOut, const char *szText)
{
    // cbOut must be at least 1, or the subtraction wraps around.
    size_t cch = strnlen(szText, cbOut - 1);
    memcpy(szOut, szText, cch);
    szOut[cch] = '\0';
}

// Insertion sort by volume number: the list is a handful of volumes and
// sorting in place needs no allocation that could fail.
ORVAVOLINFOLIST *SortByNumber(ORVAVOLINFOLIST *pList)
{
    ORVAVOLINFOLIST *pSorted = nullptr;
    while (pList != nullptr) {
        ORVAVOLINFOLIST *pRec = pList;
        pList = pList->pNext;
        // pp points at the link to change, be it the head or some pNext, so inserting at the front
        // needs no case of its own.
        ORVAVOLINFOLIST **pp = &pSorted;
        // Passing over equal numbers keeps ties in the order they arrive. For 3, 1, 2 the sorted
        // list grows as 3, then 1 3, then 1 2 3.
        while (*pp != nullptr && (*pp)->number <= pRec->number) {
            pp = &(*pp)->pNext;
        }
        pRec->pNext = *pp;
        *pp = pRec;
    }
    return pSorted;
}

// Fills a record of one volume space; false (logged, error set) on failure.
bool FillRecord(const ORVASPACEINFO *pSpace, ORVAVOLINFOLIST *pRec)
{
    ORVAVOLPATH volPath;
    // A reference path that does not parse fails the whole enumeration, not just this record.
    if (ORVAVolumePathParse(pSpace->szReference, &volPath) < 1) {
        ORVA_LOG("Failed to parse volume path: %s", pSpace->szReference);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return false;
    }
    pRec->number = volPath.number;
    pRec->kind = volPath.kind;
    pRec->diskContainer = pSpace->diskContainer;
    CopyCut(pRec->szMountPoint, sizeof(pRec->szMountPoint), pSpace->szReference);
    // The topmost layer's device is used when there is one, else the space's own path.
    CopyCut(pRec->szDevice, sizeof(pRec->szDevice),
            pSpace->szTopLayerDev[0] != '\0' ? pSpace->szTopLayerDev : pSpace->szPath);

    ORVAFSINFO *pFs = nullptr;
    // A volume without file system data is no failure: it stays in the list as unmounted, with
    // fsType -1.
    if (FSInfoGet(pSpace->szReference, &pFs) < 1 || pFs == nullptr) {
        pRec->mounted = 0;
        pRec->writable = 0;
        pRec->ullAvail = 0;
        pRec->ullTotal = 0;
        pRec->fsType = -1;
        return true;
    }
    pRec->mounted = 1;
    pRec->ullAvail = pFs->ullAvail;
    pRec->ullTotal = pFs->ullTotal;
    pRec->fsType = static_cast<int32_t>(pFs->fsType);
    // An unavailable space counts as not writable even if its file system is mounted read-write.
    pRec->writable = (ORVASpaceIsUnavailable(pSpace) || pFs->access == ORVA_FS_ACCESS_RO) ? 0 : 1;
    FSInfoFree(pFs);
    return true;
}

}  // namespace

extern "C" ORVAVOLINFOLIST *ORVAMountVolInfoEnum(int fFirstOnly)
{
    ORVASPACEINFO *pSpaces = nullptr;
    if (ORVASpaceInfoEnumByType(ORVA_SPACE_TYPE_VOLUME, &pSpaces) < 0) {
        ORVA_LOG("failed to enum volume info");
        return nullptr;
    }
    ORVAVOLINFOLIST *pList = nullptr;
    for (const ORVASPACEINFO *pSpace = pSpaces; pSpace != nullptr; pSpace = pSpace->pNext) {
        ORVAVOLINFOLIST *pRec = static_cast<ORVAVOLINFOLIST *>(calloc(1, sizeof(ORVAVOLINFOLIST)));
        if (pRec == nullptr) {
            ORVA_LOG("Failed to calloc, errno=%m");
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        }
        if (pRec == nullptr || !FillRecord(pSpace, pRec)) {
            // Never a partial list: callers could not tell it from the whole.
            free(pRec);
            ORVAVolInfoListFree(pList);
            ORVASpaceInfoFree(pSpaces);
            return nullptr;
        }
        pRec->pNext = pList;
        pList = pRec;
        // This keeps the first volume enumerated, which need not be the one with the lowest
        // number.
        if (fFirstOnly) {
            break;
        }
    }
    ORVASpaceInfoFree(pSpaces);
    return SortByNumber(pList);
}
