#include <sys/stat.h>

#include <vector>

#include "account_internal.h"

namespace {

enum CheckResult { kCurrent, kStale, kReplaced, kFailed };

CheckResult CheckFiles(const AccountIDBSet &set, const char *szSrc, int line)
{
    // Every file is looked at before any mark is trusted: a set that another
    // process left incomplete is rebuilt rather than reopened.
    std::vector<struct stat> rgSt(static_cast<size_t>(set.cFiles));
    for (int i = 0; i < set.cFiles; i++) {
        if (AccountIDBFileStat(set.szBase, set.rgFiles[i].szSuffix, set.cbMin, &rgSt[static_cast<size_t>(i)], szSrc,
                               line) != 0) {
            return kStale;
        }
    }
    for (int n = 0; n < set.cFiles; n++) {
        const int i = set.rgMarkOrder != nullptr ? set.rgMarkOrder[n] : n;
        const int held = AccountIDBHeldCheck(set.rgFiles[i].pHeld, &rgSt[static_cast<size_t>(i)]);
        if (held != 0) {
            return held < 0 ? kFailed : kReplaced;
        }
    }
    return kCurrent;
}

CheckResult CheckSources(const AccountIDBSet &set, const char *szSrc, int line)
{
    for (int i = 0; i < set.cSources; i++) {
        const int changed = AccountISourceCheck(set.rgSources[i].szSource, set.rgSources[i].pDb, szSrc, line);
        if (changed != 0) {
            return changed < 0 ? kFailed : kStale;
        }
    }
    return kCurrent;
}

}  // namespace

int AccountIDBCheckAndRebuild(const AccountIDBSet &set, int fStale, const std::function<int()> &rebuild,
                              const std::function<int()> &reopen, const char *szSrc, int line)
{
    CheckResult result = fStale ? kStale : CheckFiles(set, szSrc, line);
    if (result == kCurrent) {
        result = CheckSources(set, szSrc, line);
    }
    if (result == kFailed) {
        return -1;
    }
    if (result == kCurrent) {
        return 0;
    }
    if (result == kStale) {
        if (rebuild() != 0) {
            return -1;
        }
        // The old files: every other process that holds them reopens. An old
        // file that cannot take the mark (one cut short is a reason to
        // rebuild) does not fail the check: the live set is new already, and
        // holders also see the replaced inode.
        for (int i = 0; i < set.cFiles; i++) {
            AccountIDBMarkOld(set.rgFiles[i].pHeld, set.szBase, set.rgFiles[i].szSuffix, szSrc, line);
        }
    }
    if (reopen() < 0) {
        return -1;
    }
    return 1;
}
