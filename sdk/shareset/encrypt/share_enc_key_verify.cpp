// Checking a passphrase against a key file, reading the stored one, taking
// an exported key file back; restoring a lost or damaged key file.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "share_enc_internal.h"
#include "share_enc_setting.h"

namespace {

// Checks or reads the text wrapped in a key file. KeyVerify first settles the mode, with Decide
// turning mode 1 into 2 or 3 from the share's status. It then brings back a missing or wrongly
// sized key file from the backup through CopyBack, unwraps it, and compares the text with the
// passphrase or hands it to the caller. Mode 5 takes the passphrase from an exported file and runs
// the check once more on the share's own key file.
int Decide(ORVASHAREENCARG *pArg)
{
    uint32_t status;
    if (pArg->pShare != nullptr) {
        status = pArg->pShare->status;
    } else {
        ORVASHARE *pShare = nullptr;
        if (ORVAShareGet(pArg->szName, &pShare) != 0) {
            ORVA_LOG("ShareGet(%s) failed, orvaerr=0x%04X", pArg->szName, OLIBCErrGet());
            return -1;
        }
        status = pShare->status;
        ORVAShareFree(pShare);
    }
    // An auto-decrypt share keeps the passphrase itself in its key file (2), other shares only its
    // hash (3).
    pArg->keyMode = (status & ORVA_SHARE_AUTODECRYPT) ? 2 : 3;
    return 0;
}

int CopyBack(const char *szBackup, const char *szKeyFile)
{
    const char *rgszCp[] = {"/bin/cp", "-f", szBackup, szKeyFile, nullptr};
    if (ShareEncRun("/bin/cp", rgszCp, nullptr, nullptr) != 0) {
        return -1;
    }
    return ShareEncFileSecure(szKeyFile);
}

// Mode 3 hashes the given passphrase before comparing. The setting is fixed, so the same
// passphrase gives the same hash as when the key file was written.
int Compare(const ORVASHAREENCARG *pArg, const char *szText)
{
    char szExpect[ENC_HASH_MAX];
    if (pArg->keyMode == 3) {
        if (ShareEncHash(pArg->szPassphrase, nullptr, szExpect) != 0) {
            return -1;
        }
    } else {
        snprintf(szExpect, sizeof(szExpect), "%s", pArg->szPassphrase);
    }
    int same = strcmp(szExpect, szText) == 0;
    ShareEncWipe(szExpect, sizeof(szExpect));
    if (!same) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_ENC_KEY);
        return -1;
    }
    return 0;
}

}  // namespace

// Writes to pArg as it goes: mode 1 is replaced by the mode found, an empty key-file path by the
// default, and modes 4 and 5 fill in the passphrase. ShareEncUnlock mounts with the passphrase
// left there.
int KeyVerify(ORVASHAREENCARG *pArg)
{
    if (pArg->szName[0] == '\0' || pArg->keyMode < 1 || pArg->keyMode > 5) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ShareEncDefaultKeyFile(pArg);
    char szWrap[ENC_HASH_MAX];
    if (pArg->keyMode == 1 && Decide(pArg) != 0) {
        return -1;
    }
    if (pArg->keyMode == 5) {
        snprintf(szWrap, sizeof(szWrap), "%s", ORVA_SHARE_ENC_SETTING);
    } else if (ShareEncHash(pArg->szName, nullptr, szWrap) != 0) {
        return -1;
    }

    char szEntry[512];
    char szBackup[sizeof(ORVA_SHARE_ENC_KEY_DIR) + 512] = "";
    // Stays -1 when there is no backup or the entry is no regular file, so it never equals an
    // expected size.
    long long cbBackup = -1;
    // A key directory that cannot be read has no backup to offer.
    if (ShareEncBackupFind(pArg->szName, szEntry, sizeof(szEntry)) == 1) {
        snprintf(szBackup, sizeof(szBackup), "%s/%s", ORVA_SHARE_ENC_KEY_DIR, szEntry);
        cbBackup = ShareEncFileSize(szBackup);
    }
    long long cbExpect = pArg->keyMode == 2 ? 32 : 64;
    int fHashMode = pArg->keyMode == 2 || pArg->keyMode == 3;

    if (access(pArg->szKeyFile, F_OK) != 0) {
        // Mode 4 is there to fetch the passphrase from this file, so the caller has none to build
        // a new one from.
        if (pArg->keyMode == 4) {
            ORVA_LOG("%s not found", pArg->szKeyFile);
            ORVA_ERR_SET(ORVA_ERR_SHARE_ENC_NO_KEY);
            ShareEncWipe(szWrap, sizeof(szWrap));
            return -1;
        }
        if (fHashMode) {
            int restored = 0;
            if (cbBackup == cbExpect) {
                if (CopyBack(szBackup, pArg->szKeyFile) == 0) {
                    ORVA_LOG("[%s] not found, dump [%s] back", pArg->szKeyFile, szBackup);
                    restored = 1;
                } else {
                    ORVA_LOG("failed to dump [%s] back", szBackup);
                }
            } else {
                ORVA_LOG("%s not found. restore!", pArg->szKeyFile);
            }
            if (!restored) {
                ShareEncWipe(szWrap, sizeof(szWrap));
                // The key file is made from the passphrase in pArg, so there is nothing to compare
                // and the result of the creation is the answer. The mode is 2 or 3 here, and
                // ShareEncKeyCreate calls back only in mode 4, so the two cannot loop.
                return ShareEncKeyCreate(pArg) == 0 ? 0 : -1;
            }
        }
    } else if (fHashMode && cbBackup >= 0) {
        long long cbKey = ShareEncFileSize(pArg->szKeyFile);
        // An emptied file, for example, has 0 bytes instead of 32 or 64. If copying fails, the
        // present file is still tried and the unwrapping decides.
        if (cbKey != cbExpect) {
            if (CopyBack(szBackup, pArg->szKeyFile) == 0) {
                ORVA_LOG("[%s:%lld] size error! dump [%s] back", pArg->szKeyFile, cbKey, szBackup);
            } else {
                ORVA_LOG("[%s:%lld] size error! failed to dump [%s] back", pArg->szKeyFile, cbKey, szBackup);
            }
        }
    }

    const char *rgszArgv[] = {ENC_UNWRAP_TOOL, pArg->szKeyFile, nullptr};
    char *szOut = nullptr;
    int rc = ShareEncRun(ENC_UNWRAP_TOOL, rgszArgv, szWrap, &szOut);
    ShareEncWipe(szWrap, sizeof(szWrap));
    if (rc < 0) {
        free(szOut);
        ORVA_LOG("popen failed.");
        return -1;
    }
    char szText[ENC_HASH_MAX];
    int parsed = ShareEncUnwrapParse(szOut, szText, sizeof(szText));
    if (szOut != nullptr) {
        // The output contains the unwrapped text, so it is overwritten before the memory is given
        // back.
        ShareEncWipe(szOut, strlen(szOut));
        free(szOut);
    }
    // An imported file's text must stay one line for the tools.
    if (parsed == 0 && strchr(szText, '\r') != nullptr) {
        parsed = -1;
    }
    if (parsed != 0) {
        ORVA_LOG("output error [%s]. error=[%d/%m]", pArg->szKeyFile, errno);
        ORVA_ERR_SET(ORVA_ERR_SHARE_ENC_KEY);
        return -1;
    }
    int ret = 0;
    switch (pArg->keyMode) {
    case 2:
    case 3:
        ret = Compare(pArg, szText);
        break;
    case 4:
        snprintf(pArg->szPassphrase, sizeof(pArg->szPassphrase), "%s", szText);
        break;
    case 5:
        snprintf(pArg->szPassphrase, sizeof(pArg->szPassphrase), "%s", szText);
        unlink(pArg->szKeyFile);
        // An empty path makes the inner call fall back to the share's own key file. It also ends
        // the recursion, since mode 1 becomes 2 or 3 and not 5 again.
        pArg->szKeyFile[0] = '\0';
        pArg->keyMode = 1;
        ret = KeyVerify(pArg);
        break;
    }
    ShareEncWipe(szText, sizeof(szText));
    if (ret == 0) {
        // A step that failed without harm, such as an unreadable key directory, may have left an
        // error code behind.
        OLIBCErrSet(0);
    }
    return ret;
}
