/*
 * Turns the parsed build file into a list of space records marked as building. BuildListGet has
 * the file parsed into a chain of build objects, converts them one by one through RecordFromObject
 * and frees the chain. RecordFromObject fills the path fields by space type, lets StepProgress
 * fetch the figures for the current step and, for a create task on certain device types, attaches
 * an array built by NewArray. Texts are copied into the records, so these outlive the build
 * objects.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/string.h"
#include "space_internal.h"

namespace {

constexpr int kTaskCreate = 1;

// Texts are cut to the record's fields.
void CopyCut(char *szDst, size_t cbDst, const char *szSrc)
{
    // cbDst must be at least 1, as cbDst - 1 would wrap around at 0. A field of 8 bytes keeps 7
    // characters and the terminator.
    size_t cb = strnlen(szSrc, cbDst - 1);
    memcpy(szDst, szSrc, cb);
    szDst[cb] = '\0';
}

// A missing list and an empty one both give null, so callers have a single case to test.
const char *FirstItem(const OLIBSZLIST *psl)
{
    return psl != nullptr && psl->nItem > 0 ? psl->item[0] : nullptr;
}

// Step 2: the first building entry lists the devices being zeroed, separated
// by blanks; their copies are added up (MiB).
bool ZeroingProgress(const char *szDevices, uint64_t *pullDone, uint64_t *pullTotal)
{
    if (szDevices == nullptr) {
        return false;
    }
    OLIBSZLIST *pslDevices = OLIBCSzListAlloc(64);
    if (pslDevices == nullptr) {
        return false;
    }
    // Captured by reference because OLIBCStrTok gets the address of the pointer: what it holds at
    // scope exit is freed.
    orva::ScopeExit freeDevices([&] { OLIBCSzListFree(pslDevices); });
    if (OLIBCStrTok(szDevices, " ", &pslDevices) < 0) {
        return false;
    }
    // Summed in locals, so a failure at a later device leaves the caller's values alone. Two
    // devices at 100 of 500 and 300 of 500 give 400 of 1000.
    uint64_t ullDone = 0, ullTotal = 0;
    for (int i = 0; i < pslDevices->nItem; i++) {
        uint64_t ullOneDone = 0, ullOneTotal = 0;
        if (ORVADiskDdProgressGet(pslDevices->item[i], &ullOneDone, &ullOneTotal) != 0) {
            return false;
        }
        ullDone += ullOneDone;
        ullTotal += ullOneTotal;
    }
    *pullDone = ullDone;
    *pullTotal = ullTotal;
    return true;
}

// The progress of the build step; a source that fails leaves 0 and 0.
void StepProgress(const ORVABUILDFILE &obj, ORVASPACESTATUS *pStatus)
{
    uint64_t ullDone = 0, ullTotal = 0;
    const char *szFirst = FirstItem(obj.pslBuildingDevices);
    bool fOk = false;
    switch (obj.step) {
    case 2:
        fOk = ZeroingProgress(szFirst, &ullDone, &ullTotal);
        break;
    // These steps hand over the whole device list, while the mkfs and expand steps ask about its
    // first entry alone.
    case 3: case 4: case 5:
        fOk = ORVARaidRebuildProgressCaculate(obj.pslBuildingDevices, &ullDone, &ullTotal) == 0;
        break;
    case 6:
        fOk = szFirst != nullptr && ORVAFSMkfsStatusGet(szFirst, &ullDone, &ullTotal) == 0;
        break;
    case 7: {
        // Reported against a fixed total of 100: 42.7 becomes 42 of 100, while NaN or 130 becomes
        // 0 of 100. The range is tested before the cast because converting a float that does not
        // fit the integer type is undefined.
        float flPercent = 0;
        fOk = szFirst != nullptr && ORVAFSExpandProgressGet(szFirst, &flPercent) == 0;
        if (fOk) {
            // The fraction is dropped; a value outside 0..100 is no percentage.
            ullDone = isfinite(flPercent) && flPercent >= 0 && flPercent <= 100
                          ? static_cast<uint64_t>(flPercent) : 0;
            ullTotal = 100;
        }
        break;
    }
    // The total stays 0 for these steps, so the status shows 1 and 0. Code that divides by the
    // total has to allow for that.
    case 8: case 9: case 10: case 11: case 12: case 13:
        ullDone = 1;
        fOk = true;
        break;
    default:
        // 1, 14 and other steps show no progress.
        break;
    }
    if (fOk) {
        pStatus->ullProgressDone = ullDone;
        pStatus->ullProgressTotal = ullTotal;
    }
}

// The array being made: members in the order of the disks, the last one a
// spare without slot when the file says so.
RAID_INFO *NewArray(const ORVABUILDFILE &obj)
{
    RAID_INFO *pArray = ORVARaidInfoAlloc();
    if (pArray == nullptr) {
        return nullptr;
    }
    const int nDisks = obj.pslDisks != nullptr ? obj.pslDisks->nItem : 0;
    const bool fSpare = obj.fAddSpare != 0;
    pArray->level = static_cast<uint32_t>(obj.raidLevel);
    // The spare does not count as a raid disk: four disks with a spare give raidDisks 3, slots 0
    // to 2 and a last disk with slot -1.
    pArray->raidDisks = fSpare && nDisks > 0 ? nDisks - 1 : nDisks;
    // ppTail points at the link to fill next, which appends without walking the list and keeps the
    // order of the disks.
    ORVARAIDDISK **ppTail = &pArray->pDisks;
    for (int i = 0; i < nDisks; i++) {
        ORVARAIDDISK *pDisk = ORVARaidDiskListAlloc();
        if (pDisk == nullptr) {
            ORVA_LOG("failed to alloc, errno=%m");
            // The array goes on without this disk. raidDisks still counts it, and the disks after
            // it keep the slots of their own positions.
            continue;
        }
        CopyCut(pDisk->szDevPath, sizeof(pDisk->szDevPath), obj.pslDisks->item[i]);
        if (fSpare && i == nDisks - 1) {
            pDisk->state = ORVA_RAID_DISK_SPARE;
            pDisk->slot = -1;
        } else {
            pDisk->state = ORVA_RAID_DISK_NORMAL;
            pDisk->slot = i;
        }
        *ppTail = pDisk;
        ppTail = &pDisk->pNext;
    }
    return pArray;
}

ORVASPACEINFO *RecordFromObject(const ORVABUILDFILE &obj)
{
    ORVASPACEINFO *pInfo = ORVASpaceInfoAlloc();
    if (pInfo == nullptr) {
        ORVA_LOG("Failed to alloc for space '%s'(type: '%d'). errno=%m", obj.szPath, obj.spaceType);
        return nullptr;
    }
    pInfo->spaceType = static_cast<uint32_t>(obj.spaceType);
    pInfo->status.status = ORVA_SPACE_STATUS_BUILDING;
    pInfo->devType = static_cast<uint32_t>(obj.devType);
    // A pool gets its own path both as path and as pool path. The volume-like types get theirs as
    // reference and leave szPath unset; other types get no path here.
    switch (obj.spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
    case ORVA_SPACE_TYPE_CACHE:
    case ORVA_SPACE_TYPE_UNUSED:
        CopyCut(pInfo->szReference, sizeof(pInfo->szReference), obj.szPath);
        CopyCut(pInfo->szPoolPath, sizeof(pInfo->szPoolPath), obj.szPoolPath);
        break;
    case ORVA_SPACE_TYPE_POOL:
        CopyCut(pInfo->szPath, sizeof(pInfo->szPath), obj.szPath);
        CopyCut(pInfo->szPoolPath, sizeof(pInfo->szPoolPath), obj.szPath);
        break;
    default:
        break;
    }
    pInfo->status.task = obj.buildTask;
    pInfo->status.step = static_cast<uint32_t>(obj.step);
    pInfo->status.builder = static_cast<uint32_t>(obj.pid);
    pInfo->status.flags = obj.buildTask == 3 || obj.buildTask == 14 ? ORVA_SPACE_FLAG_OUT_OF_USE : 0;
    StepProgress(obj, &pInfo->status);
    if (obj.buildTask == kTaskCreate && (obj.devType == 1 || obj.devType == 2 || obj.devType == 6)) {
        RAID_INFO *pArray = NewArray(obj);
        // Once pushed, the array belongs to the record. When the push fails it is freed here, and
        // the record is still returned, without an array.
        if (pArray == nullptr || ORVARaidListPush(&pInfo->pRaidList, pArray) != 0) {
            ORVA_LOG("failed to alloc RAID info");
            ORVARaidInfoFree(pArray);
        }
    }
    return pInfo;
}

}  // namespace

namespace orva::space {

// Returns 0 with the list, which is null when the file holds no objects, or -1 with *ppList
// untouched when parsing fails. An object whose record cannot be allocated is left out and does
// not fail the call.
int BuildListGet(ORVASPACEINFO **ppList)
{
    ORVABUILDFILE *pObjs = nullptr;
    if (ORVASpaceBuildFileGet(&pObjs) != 0) {
        ORVA_LOG("failed to parse building space file");
        return -1;
    }
    ORVASPACEINFO *pList = nullptr;
    for (const ORVABUILDFILE *p = pObjs; p != nullptr; p = p->pNext) {
        ORVASPACEINFO *pInfo = RecordFromObject(*p);
        if (pInfo != nullptr) {
            ORVASpaceInfoPush(&pList, pInfo);
        }
    }
    ORVASpaceBuildFileObjectFree(pObjs);
    *ppList = pList;
    return 0;
}

}  // namespace orva::space
