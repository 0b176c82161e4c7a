/*
 * Polls until no live process is restoring the shares; the successful check has then also
 * registered the caller as backing up. While it waits, a marker file named after szName stands in
 * the work directory, and it is removed on the way out. The result is 0 when registered, 1 when
 * cancelled, -1 on failure.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "worklist_internal.h"

extern "C" int ORVABkpWaitShareRestoring(const OLIBSZLIST *pslShares, const char *szName, int (*pfnCancel)(void))
{
    // A slash in the name could place the marker outside the work directory.
    if (pslShares == nullptr || szName == nullptr || pfnCancel == nullptr || strchr(szName, '/') != nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    char szMarker[PATH_MAX];
    int cch = snprintf(szMarker, sizeof(szMarker), "%s/%s.%s", ORVA_BKP_WORK_DIR, szName, "lock");
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szMarker)) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    // A marker may remain from a wait that was cut short.
    unlink(szMarker);
    for (;;) {
        int rc = ORVACheckIfShareRestoring(pslShares);
        if (rc == 1) {
            // Asked once per round before the sleep, so a cancel may take about 15 seconds to be
            // noticed.
            if (pfnCancel() != 0) {
                unlink(szMarker);
                return 1;
            }
            int fd = WorkListOpen(szMarker, 0644);
            if (fd < 0) {
                BKP_LOG(BKP_LOG_GENERAL, "Open file failed. [%s]", szMarker);
                unlink(szMarker);  // a planted link goes, its target stays
                return -1;
            }
            // Only the file's presence matters, so the descriptor is not kept.
            close(fd);
            sleep(15);
            continue;
        }
        unlink(szMarker);
        if (rc < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "ORVACheckIfShareRestoring() failed.");
            return -1;
        }
        return 0;
    }
}
