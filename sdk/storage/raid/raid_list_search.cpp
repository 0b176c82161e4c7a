/*
 * Walks a list of arrays and returns the first one that fits the filter. Parts of the filter that
 * are null are left out. A path in array mode must match, while a member path, a partition number
 * and a status are alternatives, of which one is enough.
 */
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "raid_internal.h"

namespace {

// kNo and kSkip both send the search on to the next array, kYes and kAtOnce both end it; kSkip and
// kAtOnce also cut the remaining tests short.
enum class Match { kNo, kYes, kSkip, kAtOnce };

Match MatchArray(const RAID_INFO &info, const ORVARAIDFILTER &filter)
{
    bool fMatch = false;
    if (filter.szPath != nullptr && filter.pathMode == ORVA_RAID_PATH_ARRAY) {
        if (strcmp(info.szPath, filter.szPath) != 0) {
            return Match::kSkip;
        }
        fMatch = true;
    } else if (filter.szPath != nullptr && filter.pathMode == ORVA_RAID_PATH_MEMBER) {
        fMatch = ORVARaidDiskListSearch(info.pDisks, filter.szPath, nullptr) == 1;
    }
    if (filter.pPartitionNum != nullptr) {
        ORVADISKPOS pos;
        memset(&pos, 0, sizeof(pos));
        // The first member stands for the whole array in the partition test.
        const char *szFirst = info.pDisks != nullptr ? info.pDisks->szDevPath : "";
        // A path that cannot be parsed rules the array out, even if it matched above.
        if (ORVADiskPathParse(szFirst, &pos) != 0) {
            RAID_DLOG("Failed to parse disk path: %s", szFirst);
            return Match::kSkip;
        }
        fMatch = fMatch || pos.partitionNum == *filter.pPartitionNum;
    }
    if (filter.pStatusSelector != nullptr) {
        const uint32_t state = info.rebuild.state;
        // Selector 0 takes an array in state 0 whatever the tests above found.
        if (state == 0 && *filter.pStatusSelector == 0) {
            return Match::kAtOnce;
        }
        const uint32_t rebuildLevels = ORVA_RAID_LEVEL_1 | ORVA_RAID_LEVEL_5 | ORVA_RAID_LEVEL_6;
        if ((state == 1 || state == 2) && *filter.pStatusSelector == 1 && (info.level & rebuildLevels) != 0) {
            fMatch = true;
        }
    }
    return fMatch ? Match::kYes : Match::kNo;
}

}  // namespace

extern "C" int ORVARaidListSearch(const ORVARAIDLIST *pList, const ORVARAIDFILTER *pFilter, RAID_INFO **ppInfo)
{
    ORVA_CHECK_ARG_QUIET(pFilter != nullptr, -1);
    for (const ORVARAIDLIST *p = pList; p != nullptr; p = p->pNext) {
        if (p->pInfo == nullptr) {
            RAID_DLOG("RAID_INFO is NULL");
            continue;
        }
        Match m = MatchArray(*p->pInfo, *pFilter);
        if (m == Match::kYes || m == Match::kAtOnce) {
            // The record stays the property of the list.
            if (ppInfo != nullptr) {
                *ppInfo = p->pInfo;
            }
            return 1;
        }
    }
    return 0;
}
