/*
 * Checks whether a set of shares is free and, if so, claims them for the calling process, as one
 * step under an exclusive lock. The scan reads one section of the working list per share and stops
 * at the first live process in the busy state. Only a scan that ends with 0 leads to registration,
 * so no other holder of the lock can register between the check and the claim.
 */
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "orva/file.h"
#include "orva/proc.h"
#include "worklist_internal.h"

namespace {

// 1 when a share holds a live process in szBusy, 0 when none, -1 on failure.
int AnyBusy(const OLIBSZLIST *pslShares, const char *szBusy)
{
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(WORKLIST_HASH_SIZE);
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    if (pshSection == nullptr || pslKeys == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
        OLIBCSzHashFree(pshSection);
        OLIBCSzListFree(pslKeys);
        return -1;
    }
    int ret = 0;
    for (int i = 0; i < pslShares->nItem && ret == 0; i++) {
        const char *szShare = WorkListShare(pslShares, i);
        if (szShare == nullptr) {
            continue;
        }
        // One hash serves all shares, so the entries of the previous share must go first or they
        // could count against this one.
        OLIBCSzHashReset(pshSection);
        int cEntries = OLIBCFileGetSection(ORVA_BKP_WORKING_LIST, szShare, &pshSection);
        if (cEntries < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "OLIBCFileGetSection() failed. [%s]", szShare);
            ret = -1;
            break;
        }
        // A share with no entries is free; skipping it here lets a key count below 1 further down
        // mean failure.
        if (cEntries == 0) {
            continue;
        }
        OLIBCSzListReset(pslKeys);
        if (OLIBCSzHashEnumKey(pshSection, &pslKeys) < 1) {
            BKP_LOG(BKP_LOG_GENERAL, "OLIBCSzHashEnumKey() failed.");
            ret = -1;
            break;
        }
        for (int k = 0; k < pslKeys->nItem; k++) {
            const char *szKey = pslKeys->item[k];
            const char *szValue = OLIBCSzHashGetValue(pshSection, szKey);
            if (szValue == nullptr || strcmp(szValue, szBusy) != 0) {
                continue;
            }
            // An entry whose process has died does not block the share, and it is left in place.
            pid_t pid = WorkListKeyPid(szKey);
            if (pid > 0 && OLIBCProcIsAlive(pid) == 1) {
                ret = 1;
                break;
            }
        }
    }
    OLIBCSzHashFree(pshSection);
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
    // The list itself is replaced by every rewrite: the lock lives on a
    // companion file that is never renamed, held across check and register.
    int fdLock = WorkListOpen(ORVA_BKP_WORKING_LOCK);
    if (fdLock < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "Open file failed. [%s]", ORVA_BKP_WORKING_LOCK);
        return -1;
    }
    if (WorkListFlock(fdLock, LOCK_EX) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "File lock failed. [%s]", ORVA_BKP_WORKING_LOCK);
        close(fdLock);
        return -1;
    }
    int ret = -1;
    // The scan does not use this descriptor: opening creates a missing list before it is read by
    // path.
    int fdList = WorkListOpen(ORVA_BKP_WORKING_LIST);
    if (fdList < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "Open file failed. [%s]", ORVA_BKP_WORKING_LIST);
    } else {
        ret = AnyBusy(pslShares, szBusy);
        // A result of 1 passes through unchanged: with two shares and only the second busy,
        // neither is registered.
        if (ret == 0 && addShareWorkingState(pslShares, szState) != 0) {
            ret = -1;
        }
        close(fdList);
    }
    if (WorkListFlock(fdLock, LOCK_UN) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "File lock failed. [%s]", ORVA_BKP_WORKING_LOCK);
        ret = -1;
    }
    close(fdLock);
    return ret;
}
