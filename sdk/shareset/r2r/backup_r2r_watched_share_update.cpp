/*
 * Passes a share's change on to the R2R tools by comparing the old record with the new one. When
 * the effective paths differ or cannot be compared, the share is removed under its old name and
 * path and added under the new ones; when they match, only a changed auto-decrypt bit runs the
 * sync tool. If the feature, the old name or one of the three tools is missing, it returns 0 and
 * does nothing.
 */
#include <stddef.h>
#include <syslog.h>

#include "orva/backup_r2r.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"
#include "orva/r2r_hooks.h"
#include "r2r_internal.h"

extern "C" int ORVABackupR2RWatchedShareUpdate(const ORVASHARE *pOld, const ORVASHARE *pNew)
{
    ORVA_CHECK_ARG(pOld != NULL, -1);
    ORVA_CHECK_ARG(pNew != NULL, -1);
    if (!R2RSupported() || pOld->szName == nullptr || pOld->szName[0] == '\0' ||
        !OLIBCFileExist(ORVA_R2R_RM_WATCHED_SHARE) || !OLIBCFileExist(ORVA_R2R_ADD_WATCHED_SHARE) ||
        !OLIBCFileExist(ORVA_R2R_SYNC_REALTIME_TASK)) {
        return 0;
    }
    const int cmp = R2RIEffectivePathCompare(pOld, pNew);
    if (cmp < 0) {
        // Re-registering is the safe side when the paths are not known.
        syslog(LOG_ERR, "get encpath [%s] failed.", R2RText(pNew->szName));
    }
    int ret;
    // Both 1 (different) and -1 (not known) come here. The removal goes first, and if it fails
    // nothing is added.
    if (cmp != 0) {
        // The tools are told the share paths, also for encrypted shares.
        ret = OLIBCProcExec(ORVA_R2R_RM_WATCHED_SHARE, pOld->szName, R2RText(pOld->szPath), R2REncFlag(pOld), "0");
        if (ret < 0) {
            ORVA_LOG("Failed to remove R2R fake shares. shareName:[%s]  ret:[%d]", pOld->szName, ret);
            return -1;
        }
        ret = OLIBCProcExec(ORVA_R2R_ADD_WATCHED_SHARE, R2RText(pNew->szName), R2RText(pNew->szPath),
                            R2REncFlag(pNew), "0");
        if (ret < 0) {
            ORVA_LOG("Failed to create R2R fake shares. shareName:[%s]  ret:[%d]", R2RText(pNew->szName), ret);
            return -1;
        }
        return 0;
    }
    // The XOR leaves the bits in which the records differ, so switching the flag on and switching
    // it off both pass.
    if (((pOld->status ^ pNew->status) & ORVA_SHARE_AUTODECRYPT) != 0) {
        ret = OLIBCProcExec(ORVA_R2R_SYNC_REALTIME_TASK, R2RText(pNew->szName), nullptr, nullptr, nullptr);
        if (ret < 0) {
            ORVA_LOG("Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]", R2RText(pNew->szName), ret);
            return -1;
        }
    }
    return 0;
}
