// Writing a key file and keeping its backup in step.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "share_enc_internal.h"
#include "share_enc_setting.h"

namespace {

// The result of a mode-5 wrap is made in a private folder and renamed onto
// the fixed name, so that nothing planted under /tmp is written through.
int WrapExport(ORVASHAREENCARG *pArg, const char *szInput)
{
    // mkdtemp fills in the X's in place, so the name has to sit in a writable array; the folder it
    // makes has mode 0700.
    char szDir[] = "/tmp/.exportkeyXXXXXX";
    if (mkdtemp(szDir) == nullptr) {
        ORVA_LOG("mkdtemp failed. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char szTmp[sizeof(szDir) + 8];
    snprintf(szTmp, sizeof(szTmp), "%s/key", szDir);
    const char *rgszArgv[] = {ENC_WRAP_TOOL, szTmp, nullptr};
    int rc = ShareEncRun(ENC_WRAP_TOOL, rgszArgv, szInput, nullptr);
    int ret = -1;
    if (rc != 0) {
        ORVA_LOG("wrap key failed.");
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
    } else if (ShareEncFileSecure(szTmp) == 0) {
        // The mode is 0600 before the rename, so the key never stands under its fixed name with
        // wider rights.
        if (rename(szTmp, pArg->szKeyFile) == 0) {
            ret = 0;
        } else {
            ORVA_LOG("Rename [%s] to [%s] failed, errno=%d/%m", szTmp, pArg->szKeyFile, errno);
            ORVA_ERR_SET(ORVA_ERR_RENAME);
        }
    }
    // After a successful rename there is nothing left to unlink; after a failure the leftover file
    // has to go first, because rmdir removes only an empty folder.
    unlink(szTmp);
    rmdir(szDir);
    return ret;
}

// Names the copy share@seconds, the form ShareEncBackupFind looks for: share docs at time 100
// gives docs@100. A failed copy is deleted, or its partial file would be found later as the
// backup.
int BackupCopy(const ORVASHAREENCARG *pArg, char *szBackup, size_t cbBackup)
{
    snprintf(szBackup, cbBackup, "%s/%s@%ld", ORVA_SHARE_ENC_KEY_DIR, pArg->szName, (long)time(nullptr));
    const char *rgszCp[] = {"/bin/cp", "-f", pArg->szKeyFile, szBackup, nullptr};
    if (ShareEncRun("/bin/cp", rgszCp, nullptr, nullptr) != 0) {
        ORVA_LOG("backup key file[%s] failed.", szBackup);
        unlink(szBackup);
        return -1;
    }
    return ShareEncFileSecure(szBackup);
}

// Called once the key file is written, and returns nothing: trouble with the backup does not fail
// ShareEncKeyCreate. The file size tells the form of a backup, with the figures KeyVerify expects:
// 32 bytes for mode 2, 64 for mode 3.
void BackupUpdate(const ORVASHAREENCARG *pArg, int keyMode)
{
    char szEntry[512];
    char szBackup[4096 + 600];
    int found = ShareEncBackupFind(pArg->szName, szEntry, sizeof(szEntry));
    // Unreadable is not the same as none: a copy made now could become a second backup of the
    // share.
    if (found < 0) {
        return;
    }
    if (found == 0) {
        if ((keyMode == 2 || keyMode == 3) && BackupCopy(pArg, szBackup, sizeof(szBackup)) == 0) {
            ORVA_LOG("first mount enc share[%s], backup key file[%s]", pArg->szName, szBackup);
        }
        return;
    }
    char szOld[sizeof(ORVA_SHARE_ENC_KEY_DIR) + 512];
    snprintf(szOld, sizeof(szOld), "%s/%s", ORVA_SHARE_ENC_KEY_DIR, szEntry);
    long long cb = ShareEncFileSize(szOld);
    // The key file has just changed form and the backup still has the old one, e.g. mode 2 finds
    // 64 bytes. The old entry goes first, since ShareEncBackupFind stops at the first match and
    // could keep returning it.
    if ((keyMode == 4 && cb == 32) || (keyMode == 2 && cb == 64)) {
        unlink(szOld);
        if (BackupCopy(pArg, szBackup, sizeof(szBackup)) == 0) {
            ORVA_LOG("share[%s] restore key file", pArg->szName);
        }
    } else if ((keyMode == 3 && cb != 64) || (keyMode == 2 && cb != 32)) {
        // Here the backup is dropped without a new copy, e.g. mode 3 finding 32 bytes; the next
        // run in mode 2 or 3 finds none and makes one.
        unlink(szOld);
    }
}

}  // namespace

// Wraps a text chosen by keyMode: the passphrase itself in modes 2 and 5, its hash in modes 3 and
// 4. The wrapping passphrase is the hash of the share name, so ShareEncKeyRewrap has to run when
// the share is renamed.
int ShareEncKeyCreate(ORVASHAREENCARG *pArg)
{
    if (pArg->szName[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ShareEncDefaultKeyFile(pArg);
    char szWrapPass[ENC_HASH_MAX] = "";
    char szMountPass[ENC_HASH_MAX] = "";
    int ret = -1;
    int keyMode = pArg->keyMode;
    switch (keyMode) {
    case 2:
        snprintf(szMountPass, sizeof(szMountPass), "%s", pArg->szPassphrase);
        break;
    // Turns a key file holding the passphrase into one holding its hash: KeyVerify reads the
    // stored text, then case 3 hashes it. The read works on a copy, and only the passphrase is
    // taken over, so a failed read leaves the caller's passphrase as it was.
    case 4: {
        ORVASHAREENCARG *pRead = static_cast<ORVASHAREENCARG *>(malloc(sizeof(*pRead)));
        if (pRead == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memcpy(pRead, pArg, sizeof(*pRead));
        pRead->keyMode = 4;
        int rc = KeyVerify(pRead);
        if (rc == 0) {
            memcpy(pArg->szPassphrase, pRead->szPassphrase, sizeof(pArg->szPassphrase));
        }
        ShareEncWipe(pRead, sizeof(*pRead));
        free(pRead);
        if (rc != 0) {
            return -1;
        }
    }
        [[fallthrough]];
    case 3:
        if (ShareEncHash(pArg->szPassphrase, nullptr, szMountPass) != 0) {
            return -1;
        }
        break;
    case 5:
        snprintf(szMountPass, sizeof(szMountPass), "%s", pArg->szPassphrase);
        snprintf(pArg->szKeyFile, sizeof(pArg->szKeyFile), "%s%s", ORVA_SHARE_ENC_EXPORT_PFX, pArg->szName);
        break;
    // Mode 1 ends here too; KeyVerify settles it as 2 or 3 before it calls this function.
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // An export is wrapped with the setting instead of the name's hash, so it does not depend on
    // the share name; KeyVerify unwraps mode 5 the same way.
    if (keyMode == 5) {
        snprintf(szWrapPass, sizeof(szWrapPass), "%s", ORVA_SHARE_ENC_SETTING);
    } else if (ShareEncHash(pArg->szName, nullptr, szWrapPass) != 0) {
        ShareEncWipe(szMountPass, sizeof(szMountPass));
        return -1;
    }
    // Two strings of at most 63 bytes, two line feeds and the NUL make 129 bytes, so nothing is
    // cut. The text to wrap comes first, the wrapping passphrase second.
    char szInput[2 * ENC_HASH_MAX + 2];
    snprintf(szInput, sizeof(szInput), "%s\n%s\n", szMountPass, szWrapPass);
    ShareEncWipe(szMountPass, sizeof(szMountPass));
    ShareEncWipe(szWrapPass, sizeof(szWrapPass));

    if (keyMode == 5) {
        ret = WrapExport(pArg, szInput);
    } else if (ShareEncKeyDirEnsure() == 0) {
        const char *rgszArgv[] = {ENC_WRAP_TOOL, pArg->szKeyFile, nullptr};
        int rc = ShareEncRun(ENC_WRAP_TOOL, rgszArgv, szInput, nullptr);
        if (rc != 0) {
            // A failed wrap must not replace the good backup.
            ORVA_LOG("wrap key failed.");
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        } else if (ShareEncFileSecure(pArg->szKeyFile) == 0) {
            BackupUpdate(pArg, keyMode);
            ret = 0;
        }
    }
    ShareEncWipe(szInput, sizeof(szInput));
    return ret;
}
