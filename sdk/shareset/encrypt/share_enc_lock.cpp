// Locking: unmount a mounted share and forget its key.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "share_enc_internal.h"

// Unmounts a mounted share, clears the keyring, removes the empty mount folder and marks the
// record locked, in that order. ShareEncLockSteps returns 1 after locking, 0 when the share was
// not mounted and -1 when unmounting fails; ShareEncLock folds 1 and 0 into success.
int ShareEncLockSteps(ORVASHAREENCARG *pArg)
{
    ORVASHARE *pShare = pArg->pShare;
    if ((pShare->status & ORVA_SHARE_ENC_MASK) != ORVA_SHARE_ENC_MOUNTED) {
        syslog(LOG_INFO, "%s:%d [%s] is not a decrypted share.", ORVA_SRC, __LINE__, pShare->szName);
        return 0;
    }
    const char *rgszUmount[] = {"/bin/umount", "-fk", pShare->szPath, nullptr};
    int rc = ShareEncRun("/bin/umount", rgszUmount, nullptr, nullptr);
    if (rc != 0) {
        // Still mounted: it must not be reported locked, nor its key dropped.
        ORVA_LOG("umount(%s) failed. errno=%d/%m", pShare->szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    // The share is already unmounted, so a failure here is only logged.
    const char *rgszKeyctl[] = {ENC_KEYCTL_TOOL, "clear", "@u", nullptr};
    if (ShareEncRun(ENC_KEYCTL_TOOL, rgszKeyctl, nullptr, nullptr) != 0) {
        ORVA_LOG("encrypt(%s) failed. errno=%d/%m", pShare->szPath, errno);
    }
    rmdir(pShare->szPath);
    pShare->status = (pShare->status & ~(uint32_t)ORVA_SHARE_ENC_MASK) | ORVA_SHARE_ENC_LOCKED;
    return 1;
}

int ShareEncLock(ORVASHAREENCARG *pArg)
{
    int rc = ShareEncLockSteps(pArg);
    return rc < 0 ? -1 : 0;
}
