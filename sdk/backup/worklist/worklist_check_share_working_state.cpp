/*
 * Looks through the sections of the given shares for a live process in the conflicting state and,
 * if there is none, registers the caller in its own state. Search and registration happen under
 * one hold of the list's lock; with a gap between them, two processes could both find the shares
 * free and both register.
 */
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "orva/proc.h"
#include "worklist_internal.h"

namespace {

// 1 when a share holds a live process in szBusy, 0 when none, -1 on failure.
int AnyBusy(const OLIBSZLIST *pslShares, const char *szBusy)
{
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    if (pslKeys == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
        return -1;
    }
    const int ret = WorkListSectionWalk(
        pslShares, pslShares->nItem,
        [&](const char *, int cEntries, OLIBSZHASH **ppshSection) {
            // A share without entries has no holder, and the key listing below takes fewer than
            // one key for a failure.
            if (cEntries == 0) {
                return 0;
            }
            // One key list serves all sections, so the keys of the previous share must go first.
            OLIBCSzListReset(pslKeys);
            if (OLIBCSzHashEnumKey(*ppshSection, &pslKeys) < 1) {
                BKP_LOG(BKP_LOG_GENERAL, "OLIBCSzHashEnumKey() failed.");
                return -1;
            }
            for (int k = 0; k < pslKeys->nItem; k++) {
                const char *szKey = pslKeys->item[k];
                const char *szValue = OLIBCSzHashGetValue(*ppshSection, szKey);
                if (szValue == nullptr || strcmp(szValue, szBusy) != 0) {
                    continue;
                }
                pid_t pid = WorkListKeyPid(szKey);
                // An entry left by a process that has died does not count as busy. The caller's
                // own process id is not excepted.
                if (pid > 0 && OLIBCProcIsAlive(pid) == 1) {
                    // Any result but 0 ends the walk and becomes its result, so one live holder is
                    // enough.
                    return 1;
                }
            }
            return 0;
        },
        nullptr, ORVA_SRC, __LINE__);
    OLIBCSzListFree(pslKeys);
    return ret;
}

}  // namespace

int checkShareWorkingState(const OLIBSZLIST *pslShares, const char *szState, const char *szBusy)
{
    if (pslShares == nullptr || szState == nullptr || szBusy == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    return WorkListUnderLock("Open file failed. [%s]", [&] {
        int ret = AnyBusy(pslShares, szBusy);
        // Reached only when no share is busy; a result of 1 leaves the caller unregistered.
        if (ret == 0 && addShareWorkingState(pslShares, szState) != 0) {
            ret = -1;
        }
        return ret;
    });
}
