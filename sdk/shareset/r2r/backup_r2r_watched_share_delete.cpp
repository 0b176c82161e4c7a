/*
 * Runs the R2R remove tool for a share with its name, path, encryption flag and a final "1", where
 * the update passes "0"; without the feature or the tool it returns 0 and does nothing.
 */
#include <stddef.h>

#include "orva/backup_r2r.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"
#include "orva/r2r_hooks.h"
#include "r2r_internal.h"

extern "C" int ORVABackupR2RWatchedShareDelete(const ORVASHARE *pShare)
{
    ORVA_CHECK_ARG(pShare != NULL, -1);
    if (!R2RSupported() || !OLIBCFileExist(ORVA_R2R_RM_WATCHED_SHARE)) {
        return 0;
    }
    const char *szName = R2RText(pShare->szName);
    const int ret = OLIBCProcExec(ORVA_R2R_RM_WATCHED_SHARE, szName, R2RText(pShare->szPath), R2REncFlag(pShare), "1");
    if (ret < 0) {
        ORVA_LOG("Failed to remove R2R fake shares. shareName:[%s]  ret:[%d]", szName, ret);
        return -1;
    }
    return 0;
}
