/*
 * Takes the calling process, and dead ones with it, out of the working list for a set of shares.
 * The removal expects its caller to hold the lock, so the exclusive lock is taken first and kept
 * until the removal has returned.
 */
#include <sys/file.h>
#include <unistd.h>

#include "worklist_internal.h"

extern "C" int ORVABkpShareWorkingListRemove(const OLIBSZLIST *pslShares)
{
    if (pslShares == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    int fdLock = WorkListOpen(ORVA_BKP_WORKING_LOCK);
    if (fdLock < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "Open file %s failed.", ORVA_BKP_WORKING_LOCK);
        return -1;
    }
    if (WorkListFlock(fdLock, LOCK_EX) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "File lock failed. [%s]", ORVA_BKP_WORKING_LOCK);
        close(fdLock);
        return -1;
    }
    int ret = -1;
    int fdList = WorkListOpen(ORVA_BKP_WORKING_LIST);
    if (fdList < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "Open file %s failed.", ORVA_BKP_WORKING_LIST);
    } else {
        // The full count covers every share; a smaller one would leave later sections untouched.
        ret = WorkListRemoveLocked(pslShares, pslShares->nItem);
        close(fdList);
    }
    if (WorkListFlock(fdLock, LOCK_UN) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "File lock failed. [%s]", ORVA_BKP_WORKING_LOCK);
        ret = -1;
    }
    close(fdLock);
    return ret;
}
