// Taking the encryption away: lock, delete the keys, put the data folder in
// place of the share path.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "share_enc_internal.h"

int ShareEncKeyRemove(ORVASHAREENCARG *pArg)
{
    if (pArg->pShare == nullptr || pArg->pShare->szPath == nullptr || pArg->szName[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ShareEncDefaultKeyFile(pArg);
    if (ShareEncPathGet(pArg) != 0) {
        return -1;
    }
    // Keys deleted while the share stays mounted could never open it again.
    if (ShareEncLockSteps(pArg) < 0) {
        return -1;
    }
    char szEntry[512];
    if (ShareEncBackupFind(pArg->szName, szEntry, sizeof(szEntry)) == 1) {
        char szBackup[sizeof(ORVA_SHARE_ENC_KEY_DIR) + 512];
        snprintf(szBackup, sizeof(szBackup), "%s/%s", ORVA_SHARE_ENC_KEY_DIR, szEntry);
        unlink(szBackup);
    }
    unlink(pArg->pShare->szPath);
    unlink(pArg->szKeyFile);
    if (rename(pArg->szEncPath, pArg->pShare->szPath) != 0) {
        ORVA_LOG("Rename [%s] to [%s] failed, errno=%d/%m", pArg->szEncPath, pArg->pShare->szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    return 0;
}
