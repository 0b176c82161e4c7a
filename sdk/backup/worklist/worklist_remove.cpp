/*
 * Takes the caller and dead processes out of the sections of the listed shares, under the list's
 * lock.
 */
#include "worklist_internal.h"

extern "C" int ORVABkpShareWorkingListRemove(const OLIBSZLIST *pslShares)
{
    if (pslShares == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    return WorkListUnderLock("Open file %s failed.", [&] { return WorkListRemoveLocked(pslShares, pslShares->nItem); });
}
