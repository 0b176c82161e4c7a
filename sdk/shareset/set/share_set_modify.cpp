#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>

#include "orva/conf.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/fs.h"
#include "orva/nfs.h"
#include "orva/service.h"
#include "orva/share.h"
#include "orva/unicode.h"
#include "orva/usbcopy.h"
#include "share_internal.h"

namespace {

constexpr int kValueSize = OLIB_BDB_KEY_NAME_SIZE + 1;

bool IsEncrypted(uint32_t status)
{
    return (status & ORVA_SHARE_ENC_MOUNTED) != 0;
}

// 1 when szPath is missing or an empty folder, 0 when something else
// stands there, -1 when that cannot be told.
int PathIsFree(const char *szPath)
{
    struct stat st;
    if (lstat(szPath, &st) != 0) {
        return errno == ENOENT ? 1 : -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        return 0;
    }
    // rename(2) replaces an empty folder only.
    DIR *pDir = opendir(szPath);
    if (pDir == nullptr) {
        return -1;
    }
    int ret = 1;
    while (const struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
            ret = 0;
            break;
        }
    }
    closedir(pDir);
    return ret;
}

// What the follow-ups changed, so a later failure can put it back.
struct ModifyUndo {
    const ORVASHARE *pOld = nullptr;
    const ORVASHARE *pNew = nullptr;
    bool fRenamed = false;
    bool fNfsMoved = false;
    bool rgfCopySet[3] = {false, false, false};

    void Run() const
    {
        for (int kind : {ORVA_USBCOPY_SD, ORVA_USBCOPY_USB}) {
            if (rgfCopySet[kind] && USBCopySetDestFolder(kind, pOld) != 0) {
                ORVA_LOG("Failed to restore copy destination [%s]", pOld->szName);
            }
        }
        if (fNfsMoved && ORVANFSRuleChangePath(ORVA_NFS_EXPORTS, pNew->szPath, pOld->szPath) != 0) {
            ORVA_LOG("Failed to change path from %s to %s", pNew->szPath, pOld->szPath);
        }
        if (fRenamed && rename(pNew->szPath, pOld->szPath) != 0) {
            ORVA_LOG("Failed to rename[%s]->[%s], errno=%m", pNew->szPath, pOld->szPath);
        }
    }
};

// Points the USB or SD copy destination at the new name when it names the
// old one. 0 or -1.
int CopyDestFollow(int kind, const char *szCap, const char *szOldName, ModifyUndo *pUndo)
{
    if (!OLIBCINFOIsYes(szCap)) {
        return 0;
    }
    char szValue[kValueSize] = "";
    const int found = USBCopyFolderKeyGet(kind, szValue, sizeof(szValue));
    if (found < 0) {
        if (kind == ORVA_USBCOPY_SD) {
            ORVA_LOG("Failed to get SDCopy destination folder");
        } else {
            ORVA_LOG("Failed to get USBCopy destination folder");
        }
        return -1;
    }
    if (found == 0 || OLIBCUnicodeUTF8StrCaseCmp(szValue, szOldName) != 0) {
        return 0;
    }
    if (USBCopySetDestFolder(kind, pUndo->pNew) != 0) {
        if (kind == ORVA_USBCOPY_SD) {
            ORVA_LOG("Failed to get SDCopy destination folder");
        } else {
            ORVA_LOG("Failed to get USBCopy destination folder");
        }
        return -1;
    }
    pUndo->rgfCopySet[kind] = true;
    return 0;
}

// The anonymous FTP root follows the rename. 0 or -1.
int FtpRootFollow(const char *szOldName, const char *szNewName)
{
    char szValue[kValueSize] = "";
    const int cb = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "ftpanonymousroot", szValue, sizeof(szValue), 0);
    if (cb < 0) {
        ORVA_LOG("OLIBCFileGetKeyValue failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    if (cb == 0 || OLIBCUnicodeUTF8StrCaseCmp(szValue, szOldName) != 0) {
        return 0;
    }
    if (OLIBCFileSetKeyValue(ORVA_INFO_CONF, "ftpanonymousroot", szNewName, "%s=\"%s\"\n") != 1) {
        ORVA_LOG("OLIBCFileGetKeyValue failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    return 0;
}

// The default share follows the rename; failures are only logged.
void DefShareFollow(const char *szOldName, const char *szNewName)
{
    // Names reach 128 bytes: a smaller buffer would fail the read of a long
    // one and leave the key naming a share that is gone.
    char szValue[kValueSize] = "";
    const int cb = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "defshare", szValue, sizeof(szValue), 0);
    if (cb < 0) {
        ORVA_LOG("Failed to get key value(%s), orvaerr=0x%04X", "defshare", OLIBCErrGet());
        return;
    }
    const bool fMissing = cb == 0 || szValue[0] == '\0';
    const char *szCurrent = fMissing ? "public" : szValue;
    const char *szSet = nullptr;
    if (OLIBCUnicodeUTF8StrCaseCmp(szCurrent, szOldName) == 0) {
        szSet = szNewName;
    } else if (fMissing) {
        szSet = "public";
    }
    if (szSet != nullptr && OLIBCFileSetKeyValue(ORVA_INFO_CONF, "defshare", szSet, "%s=\"%s\"\n") != 1) {
        ORVA_LOG("Failed to set key value(%s=\"%s\").", "defshare", szSet);
    }
}

// The follow-ups of a change (NFS rules, copy destinations, FTP root,
// default share, service links). 0, or -1 after a failure that fails the
// change.
int FollowUps(const char *szOldName, const ORVASHARE *pOld, const ORVASHARE *pNew, bool fNameChanged,
              bool fPathChanged, ModifyUndo *pUndo)
{
    if (fPathChanged && OLIBCINFOIsYes("supportNFS")) {
        if (ORVANFSRuleChangePath(ORVA_NFS_EXPORTS, pOld->szPath, pNew->szPath) != 0) {
            ORVA_LOG("Failed to change path from %s to %s", pOld->szPath, pNew->szPath);
        } else {
            pUndo->fNfsMoved = true;
        }
    }
    if (fNameChanged) {
        if (CopyDestFollow(ORVA_USBCOPY_SD, "sdcopy", szOldName, pUndo) != 0 ||
            CopyDestFollow(ORVA_USBCOPY_USB, "usbcopy", szOldName, pUndo) != 0 ||
            FtpRootFollow(szOldName, pNew->szName) != 0) {
            return -1;
        }
        DefShareFollow(pOld->szName, pNew->szName);
    }
    if ((fNameChanged || fPathChanged) && ORVAServiceShareUpdate(pOld->szName, pNew->szName, pNew->szPath) != 0) {
        ORVA_LOG("Failed to update service linke from %s to %s.", pOld->szName, pNew->szName);
    }
    return 0;
}

// Keeps the first failure's error record across the undo.
void UndoKeepingError(const ModifyUndo &undo)
{
    const uint32_t code = OLIBCErrGet();
    const char *szFile = OLIBCErrGetFile();
    const int line = OLIBCErrGetLine();
    undo.Run();
    OLIBCErrSetEx(code, szFile, line);
}

}  // namespace

extern "C" int ShareModify(ORVASHAREDB *pShareDb, const char *szOldName, ORVASHARE *pShare, void *pCopyOpt)
{
    (void)pCopyOpt;  // only a move to another volume copies data
    if (pShareDb == nullptr || szOldName == nullptr || pShare == nullptr || pShare->szName == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ORVASHARE *pOld = nullptr;
    if (ORVAShareDBGet(pShareDb, szOldName, &pOld) != 0) {
        ORVA_LOG("Failed to get share naming %s", szOldName);
        ORVAShareFree(pOld);
        return -1;
    }
    struct OldFree {
        ORVASHARE *p;
        ~OldFree() { ORVAShareFree(p); }
    } oldFree{pOld};
    if (pOld->szPath == nullptr || pOld->szPath[0] == '\0') {
        ORVA_LOG("There is no path configuration in share %s", pOld->szName);
        ORVA_ERR_SET(0x0600);
        return -1;
    }
    if (pShare->szPath == nullptr || pShare->szPath[0] == '\0') {
        ORVA_LOG("There is no path configuration in share %s", pShare->szName);
        ORVA_ERR_SET(0x0600);
        return -1;
    }
    const bool fOldEnc = IsEncrypted(pOld->status);
    bool fMounts = false;
    if (!fOldEnc) {
        const int has = ORVAFSHasMountPoint(pOld->szPath);
        if (has < 0) {
            ORVA_LOG("Fail to check ORVAFSHasMountPoint(%s)[0x%04X %s:%d]", pOld->szPath, OLIBCErrGet(),
                     OLIBCErrGetFile() ? OLIBCErrGetFile() : "", OLIBCErrGetLine());
        }
        fMounts = has == 1;
    }
    const bool fNameChanged = strcmp(pOld->szName, pShare->szName) != 0;
    const bool fPathChanged = strcmp(pOld->szPath, pShare->szPath) != 0;
    // Encryption, permanent decryption and changes of an encrypted share's
    // name or path need the encryption actions: refused here as in
    // ORVAShareSet's checks.
    const uint32_t encOld = pOld->status & ORVA_SHARE_ENC_MASK;
    const uint32_t encNew = pShare->status & ORVA_SHARE_ENC_MASK;
    const bool fLockSwitch = (encOld == ORVA_SHARE_ENC_MOUNTED && encNew == ORVA_SHARE_ENC_LOCKED) ||
                             (encOld == ORVA_SHARE_ENC_LOCKED && encNew == ORVA_SHARE_ENC_MOUNTED);
    if ((encOld != encNew && !fLockSwitch) || (fOldEnc && (fNameChanged || fPathChanged))) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (IsEncrypted(pShare->status)) {
        pShare->cbEncKey = pOld->cbEncKey;
    }
    ModifyUndo undo;
    undo.pOld = pOld;
    undo.pNew = pShare;
    if (fPathChanged) {
        if (fMounts) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
            return -1;
        }
        char szOldVol[64];
        char szNewVol[64];
        if (ORVAShareVolPathGet(pOld->szPath, szOldVol, sizeof(szOldVol)) != 0 ||
            ORVAShareVolPathGet(pShare->szPath, szNewVol, sizeof(szNewVol)) != 0) {
            ORVA_LOG("Illegal path old:[%s], new:[%s]", pOld->szPath, pShare->szPath);
            return -1;
        }
        if (strcmp(szOldVol, szNewVol) != 0) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        // The folder there would be taken over, or the rename would fail
        // after every follow-up had the new path.
        const int freeState = PathIsFree(pShare->szPath);
        if (freeState != 1) {
            ORVA_LOG("Target path [%s] is in use", pShare->szPath);
            ORVA_ERR_SET(freeState < 0 ? ORVA_ERR_STAT : 0x3A00);
            return -1;
        }
        // The folder moves first and is checked, so that a failure leaves
        // nothing to put back but this one rename.
        if (rename(pOld->szPath, pShare->szPath) != 0) {
            ORVA_LOG("Failed to rename[%s]->[%s], errno=%m", pOld->szPath, pShare->szPath);
            ORVA_ERR_SET(errno == EROFS ? ORVA_ERR_READ_ONLY_FS : ORVA_ERR_RENAME);
            return -1;
        }
        undo.fRenamed = true;
    }
    if (FollowUps(szOldName, pOld, pShare, fNameChanged, fPathChanged, &undo) != 0) {
        UndoKeepingError(undo);
        return -1;
    }
    // Stored only now: a failure above leaves the cache as smb.conf has it.
    if (ORVAShareDBSet(pShareDb, szOldName, pShare) != 0) {
        ORVA_LOG("ORVAShareDBSet [%s] failed. orvaerr=0x%04X", pShare->szName, OLIBCErrGet());
        UndoKeepingError(undo);
        return -1;
    }
    if (undo.fRenamed) {
        const ORVAEANOTICE notice = {0, 0};
        ORVAEARename(pOld->szPath, pShare->szPath, -1, &notice);
    }
    return 0;
}
