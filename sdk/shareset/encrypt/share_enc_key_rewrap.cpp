// Following a share rename: the key file and its backup re-wrapped under the
// new name.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "share_enc_internal.h"

namespace {

// Moves a share's key file to a new share name. The wrapping passphrase is the hash of the name,
// so ShareEncKeyRewrap hashes both names, lets the tool change the wrapping in place, and only
// then renames the file. The backup follows with the same input. The key file decides the result;
// a backup that cannot follow is deleted and the call still succeeds.
int Rewrap(const char *szPath, const char *szInput)
{
    const char *rgszArgv[] = {ENC_REWRAP_TOOL, szPath, nullptr};
    return ShareEncRun(ENC_REWRAP_TOOL, rgszArgv, szInput, nullptr) == 0 ? 0 : -1;
}

}  // namespace

int ShareEncKeyRewrap(ORVASHAREENCARG *pArg)
{
    ORVASHARE *pOld = pArg->pShare;
    if (pOld == nullptr || pOld->szName == nullptr || pArg->szName[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szOldName = pOld->szName;
    if (strcmp(szOldName, pArg->szName) == 0) {
        return 0;
    }
    // The old name comes from the share record, which ShareEncArgCheck does not look at, so the
    // rules for a single path component are applied here before it becomes part of a path.
    if (szOldName[0] == '\0' || strchr(szOldName, '/') != nullptr || strcmp(szOldName, ".") == 0 ||
        strcmp(szOldName, "..") == 0 || strlen(szOldName) >= sizeof(pArg->szName)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szKey[sizeof(ORVA_SHARE_ENC_KEY_DIR) + 512];
    char szTarget[sizeof(ORVA_SHARE_ENC_KEY_DIR) + 512];
    snprintf(szKey, sizeof(szKey), "%s/%s", ORVA_SHARE_ENC_KEY_DIR, szOldName);
    snprintf(szTarget, sizeof(szTarget), "%s/%s", ORVA_SHARE_ENC_KEY_DIR, pArg->szName);
    char szOldHash[ENC_HASH_MAX];
    char szNewHash[ENC_HASH_MAX];
    if (ShareEncHash(szOldName, nullptr, szOldHash) != 0) {
        return -1;
    }
    if (ShareEncHash(pArg->szName, nullptr, szNewHash) != 0) {
        ShareEncWipe(szOldHash, sizeof(szOldHash));
        return -1;
    }
    // Old passphrase first, new one second. The buffer serves the key file and the backup, so it
    // is wiped only at the end.
    char szInput[2 * ENC_HASH_MAX + 2];
    snprintf(szInput, sizeof(szInput), "%s\n%s\n", szOldHash, szNewHash);
    ShareEncWipe(szOldHash, sizeof(szOldHash));
    ShareEncWipe(szNewHash, sizeof(szNewHash));

    int ret = -1;
    if (Rewrap(szKey, szInput) != 0) {
        // Renamed but still wrapped with the old name it would never open.
        ORVA_LOG("rewrap key failed.");
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
    } else if (rename(szKey, szTarget) != 0) {
        ORVA_LOG("Rename [%s] to [%s] failed, errno=%d/%m", szKey, szTarget, errno);
        ORVA_ERR_SET(ORVA_ERR_RENAME);
    } else {
        ShareEncFileSecure(szTarget);
        ret = 0;
        // The backup goes along, or a later share of the old name would be
        // restored from this share's key.
        char szEntry[512];
        if (ShareEncBackupFind(szOldName, szEntry, sizeof(szEntry)) == 1) {
            char szBackup[sizeof(ORVA_SHARE_ENC_KEY_DIR) + 512];
            char szNewBackup[sizeof(ORVA_SHARE_ENC_KEY_DIR) + 1024];
            snprintf(szBackup, sizeof(szBackup), "%s/%s", ORVA_SHARE_ENC_KEY_DIR, szEntry);
            // strchr finds an '@' because ShareEncBackupFind returns only entries that have one.
            // The time part is kept: renaming docs to files turns docs@100 into files@100.
            snprintf(szNewBackup, sizeof(szNewBackup), "%s/%s%s", ORVA_SHARE_ENC_KEY_DIR, pArg->szName,
                     strchr(szEntry, '@'));
            // The order matters as for the key file. If either step fails the entry would still
            // match the old name, so it is removed.
            if (Rewrap(szBackup, szInput) != 0 || rename(szBackup, szNewBackup) != 0) {
                ORVA_LOG("backup [%s] not moved, deleted.", szEntry);
                unlink(szBackup);
            } else {
                ShareEncFileSecure(szNewBackup);
            }
        }
    }
    ShareEncWipe(szInput, sizeof(szInput));
    return ret;
}
