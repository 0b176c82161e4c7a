/*
 * Decides whether one space record passes a filter. Each filter field tested here must match when
 * it is set, and a null field is no restriction, so a filter with nothing set passes any record.
 * Helpers do the tests that take more than one comparison: arrays by path, references by space
 * type, disks by device type. A null filter or record gives 0.
 */
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

bool HasArray(const ORVASPACEINFO &info, const char *szArrayPath)
{
    for (const ORVARAIDLIST *p = info.pRaidList; p != nullptr; p = p->pNext) {
        if (p->pInfo != nullptr && strcmp(p->pInfo->szPath, szArrayPath) == 0) {
            return true;
        }
    }
    return false;
}

bool ReferenceMatches(const ORVASPACEINFO &info, const char *szReference)
{
    switch (info.spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
    case ORVA_SPACE_TYPE_CACHE:
        return strcmp(info.szReference, szReference) == 0;
    case ORVA_SPACE_TYPE_POOL:
        // A pool's reference names the pool itself, never what it carries.
        return false;
    default:
        ORVA_LOG("bad space type: %d", static_cast<int>(info.spaceType));
        return false;
    }
}

bool UsesDisk(const ORVASPACEINFO &info, const char *szDisk)
{
    switch (info.devType) {
    case 1: case 2: case 4: case 5: case 6: {
        ORVARAIDFILTER filter = {};
        filter.szPath = szDisk;
        filter.pathMode = ORVA_RAID_PATH_MEMBER;
        // One hit among the space's arrays is enough.
        return ORVARaidListSearch(info.pRaidList, &filter, nullptr) >= 1;
    }
    case 3: {
        // A space on one disk: the same disk, whatever the partitions.
        char szOurs[64], szTheirs[64];
        // A space on /dev/sdb3 matches a filter disk of /dev/sdb1, since both reduce to /dev/sdb.
        // If either path cannot be reduced, there is no match.
        if (ORVADiskPartitionNumRemove(info.szPath, szOurs, sizeof(szOurs)) != 0 ||
            ORVADiskPartitionNumRemove(szDisk, szTheirs, sizeof(szTheirs)) != 0) {
            return false;
        }
        return strcmp(szOurs, szTheirs) == 0;
    }
    default:
        return false;
    }
}

}  // namespace

extern "C" int ORVASpaceFilterMatch(const ORVASPACEFILTER *pFilter, const ORVASPACEINFO *pInfo)
{
    if (pFilter == nullptr || pInfo == nullptr) {
        return 0;
    }
    const ORVASPACEFILTER &f = *pFilter;
    const ORVASPACEINFO &info = *pInfo;
    // The types are a bit mask, so a filter holding both volume and iSCSI passes a record of
    // either type.
    if (f.pTypes != nullptr && (*f.pTypes & info.spaceType) == 0) {
        return 0;
    }
    if (f.szArrayPath != nullptr && !HasArray(info, f.szArrayPath)) {
        return 0;
    }
    if (f.szReference != nullptr && !ReferenceMatches(info, f.szReference)) {
        return 0;
    }
    if (f.szPath != nullptr && strcmp(info.szPath, f.szPath) != 0) {
        return 0;
    }
    // A record whose own path is its pool path never passes, even when it is the pool asked for;
    // only other records that carry this pool path do.
    if (f.szPoolPath != nullptr &&
        (strcmp(info.szPath, info.szPoolPath) == 0 || strcmp(info.szPoolPath, f.szPoolPath) != 0)) {
        return 0;
    }
    // A record without a volume group fails as soon as a group uuid is asked for.
    if (f.szVgUuid != nullptr && (info.pVgInfo == nullptr || strcmp(info.pVgInfo->szUUID, f.szVgUuid) != 0)) {
        return 0;
    }
    if (f.szDisk != nullptr && !UsesDisk(info, f.szDisk)) {
        return 0;
    }
    // Compared as a whole value, unlike the type mask above.
    if (f.pStatus != nullptr && *f.pStatus != info.status.status) {
        return 0;
    }
    if (f.szVgPath != nullptr && (info.pVgInfo == nullptr || strcmp(info.pVgInfo->szPath, f.szVgPath) != 0)) {
        return 0;
    }
    return 1;
}
