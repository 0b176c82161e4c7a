// Unlocking: check the passphrase and mount the data folder on the share path.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "orva/service.h"
#include "share_enc_internal.h"

// Mounts the encrypted data folder of a locked share on its share path. ShareEncUnlock verifies
// the passphrase before it touches any folder, so a wrong one leaves nothing behind. FolderEnsure
// then provides both folders, and the mount tool gets these options as an argument and the
// passphrase on standard input. The result is 1 after mounting, 0 when the share is not locked and
// -1 on failure; the record is marked mounted only at the end.
#define ENC_MOUNT_OPTIONS                                                                              \
    "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,ecryptfs_key_bytes=%d,"                \
    "ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto"

namespace {

// 1 when the folder was made here, 0 when it was there, -1 on failure.
int FolderEnsure(const char *szPath)
{
    int state = ORVAShareCheckFolderState(szPath);
    if (state < 0) {
        return -1;
    }
    if (state == 1) {
        return 0;
    }
    // Clears away whatever else holds the name, such as a plain file, since mkdir fails on an
    // existing name.
    const char *rgszRm[] = {"/bin/rm", "-f", szPath, nullptr};
    ShareEncRun("/bin/rm", rgszRm, nullptr, nullptr);
    if (mkdir(szPath, 0700) != 0) {
        ORVA_LOG("Failed to mkdir(%s)", szPath);
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return -1;
    }
    // Set on the folder made, never through a link put at its name since.
    const int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // The umask does not apply to fchmod, so the mode is exactly 0777.
    const int rc = fd < 0 ? -1 : fchmod(fd, 0777);
    if (fd >= 0) {
        close(fd);
    }
    if (rc != 0) {
        ORVA_LOG("Failed to mkdir(%s)", szPath);
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return -1;
    }
    return 1;
}

}  // namespace

int ShareEncUnlock(ORVASHAREENCARG *pArg)
{
    ORVASHARE *pShare = pArg->pShare;
    if ((pShare->status & ORVA_SHARE_ENC_MASK) != ORVA_SHARE_ENC_LOCKED) {
        syslog(LOG_INFO, "%s:%d [%s] is not an encrypted share.", ORVA_SRC, __LINE__, pShare->szName);
        return 0;
    }
    if (KeyVerify(pArg) != 0) {
        syslog(LOG_DEBUG, "%s:%d KeyVerify failed.", ORVA_SRC, __LINE__);
        return -1;
    }
    if (ShareEncPathGet(pArg) != 0) {
        ORVA_LOG("get EncPath failed.");
        return -1;
    }
    if (FolderEnsure(pArg->szEncPath) < 0) {
        return -1;
    }
    int madeShare = FolderEnsure(pShare->szPath);
    if (madeShare < 0) {
        return -1;
    }
    // Only 16 is kept; any other value, 0 included, becomes 32 and is written back to the record.
    int cbKey = pShare->cbEncKey == 16 ? 16 : 32;
    pShare->cbEncKey = cbKey;
    char szOptions[1024];
    snprintf(szOptions, sizeof(szOptions), ENC_MOUNT_OPTIONS, cbKey);
    // The sizeof of the literal already counts the NUL, and the 1 more is for the line feed. With
    // passphrase_passwd_fd=0 the tool reads this line from standard input, which keeps the
    // passphrase out of the argument vector.
    char szInput[sizeof("passphrase_passwd=") + sizeof(pArg->szPassphrase) + 1];
    snprintf(szInput, sizeof(szInput), "passphrase_passwd=%s\n", pArg->szPassphrase);
    const char *rgszArgv[] = {ENC_MOUNT_TOOL, pArg->szEncPath, pShare->szPath, "-o", szOptions, nullptr};
    int rc = ShareEncRun(ENC_MOUNT_TOOL, rgszArgv, szInput, nullptr);
    ShareEncWipe(szInput, sizeof(szInput));
    if (rc != 0) {
        // A bare folder left at the share path would take clear files.
        ORVA_LOG("decrypt(%s) failed.", pShare->szName);
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        rmdir(pShare->szPath);
        return -1;
    }
    pShare->status = (pShare->status & ~(uint32_t)ORVA_SHARE_ENC_MASK) | ORVA_SHARE_ENC_MOUNTED;
    return 1;
}
