#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "orva/conf.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/fs.h"
#include "orva/lock.h"
#include "orva/nfs.h"
#include "orva/service.h"
#include "orva/share.h"
#include "orva/share_encrypt.h"
#include "orva/share_move.h"
#include "orva/share_set.h"
#include "orva/unicode.h"
#include "orva/usbcopy.h"
#include "../move/share_move_internal.h"
#include "share_delete_internal.h"
#include "shareset_internal.h"
#include "share_set_internal.h"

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
    ORVASHAREDB *pShareDb = nullptr;
    const ORVASHARE *pOld = nullptr;
    const ORVASHARE *pNew = nullptr;
    bool fRenamed = false;
    bool fNfsMoved = false;
    bool rgfCopySet[3] = {false, false, false};
    bool fStored = false;      // N stored under the old name: R goes back
    bool fKeyRenamed = false;  // the key files follow N's name

    void Run() const
    {
        if (fKeyRenamed) {
            ORVASHAREENCARG arg;
            memset(&arg, 0, sizeof(arg));
            snprintf(arg.szName, sizeof(arg.szName), "%s", pOld->szName);
            arg.pShare = const_cast<ORVASHARE *>(pNew);
            if (ORVAShareEncryptionAction(ORVA_SHARE_ENC_REWRAP, &arg) != 0) {
                ORVA_LOG("Failed to rename encrypted key [%s] -> [%s].", pNew->szName, pOld->szName);
            }
        }
        if (fStored && ORVAShareDBSet(pShareDb, pNew->szName, pOld) != 0) {
            ORVA_LOG("Failed to put share [%s] back[0x%04X]", pOld->szName, OLIBCErrGet());
        }
        // Put back only while it names the new share: one chosen elsewhere
        // since stands.
        for (int kind : {ORVA_USBCOPY_SD, ORVA_USBCOPY_USB}) {
            if (rgfCopySet[kind] && USBCopyReplaceDestFolder(kind, pNew->szName, pOld) < 0) {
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
// old one, and only over what was read: a destination chosen elsewhere since
// stands. 0 or -1.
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
    const int set = USBCopyReplaceDestFolder(kind, szValue, pUndo->pNew);
    if (set < 0) {
        if (kind == ORVA_USBCOPY_SD) {
            ORVA_LOG("Failed to get SDCopy destination folder");
        } else {
            ORVA_LOG("Failed to get USBCopy destination folder");
        }
        return -1;
    }
    pUndo->rgfCopySet[kind] = set > 0;
    return 0;
}

// The settings file's lock, taken as its other writers take it (the copy
// destinations above): from the read of a key to the rename of the file, so
// that no other writer's change lands between and is lost.
bool InfoLock()
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("Failed to lock orvainfo");
        return false;
    }
    return true;
}

void InfoUnlock()
{
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ORVA_LOG("Failed to unlock orvainfo");
    }
}

// The anonymous FTP root follows the rename. 0 or -1.
int FtpRootFollow(const char *szOldName, const char *szNewName)
{
    if (!InfoLock()) {
        return -1;
    }
    orva::ScopeExit unlock([] { InfoUnlock(); });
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
    if (!InfoLock()) {
        return;
    }
    orva::ScopeExit unlock([] { InfoUnlock(); });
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

// Keeps the first failure's error record across clean-up steps.
struct ErrKeep {
    uint32_t code = OLIBCErrGet();
    const char *szFile = OLIBCErrGetFile();
    int line = OLIBCErrGetLine();
    ~ErrKeep() { OLIBCErrSetEx(code, szFile, line); }
};

void UndoKeepingError(const ModifyUndo &undo)
{
    ErrKeep keep;
    undo.Run();
}

enum class Kind { kPlain, kEncrypt, kDecrypt };

// The data move: the copy looks shares up by path on its own (index
// notices), so the handle's changes reach the file first; a reader finding
// a cache older than smb.conf would rebuild it under this handle.
int Move(ORVASHAREDB *pShareDb, const char *szSrc, const char *szDst, int step, ORVACOPYOPT *pOpt)
{
    ShareDeleteDbFlush(pShareDb);
    return ORVAShareMove(szSrc, szDst, step, pOpt);
}

constexpr size_t kcbPath = sizeof(ORVASHAREENCARG::szEncPath);

bool Exists(const char *szPath)
{
    struct stat st;
    return lstat(szPath, &st) == 0;
}

void WriteBioOff(const char *szPath)
{
    if (ShareWriteBioDisable(szPath) != 0) {
        ORVA_LOG("Failed to Check and Set write bio of share[%s]", szPath);
    }
}

void EncArgInit(ORVASHAREENCARG *pArg, const char *szName, ORVASHARE *pShare)
{
    memset(pArg, 0, sizeof(*pArg));
    snprintf(pArg->szName, sizeof(pArg->szName), "%s", szName);
    pArg->pShare = pShare;
}

// What an encryption made so far, so that it can be taken back while the
// clear copy is whole at "_bkp".
struct EncryptRun {
    uint32_t statusOrig = 0;
    char szBkp[kcbPath] = "";
    bool fBkp = false;
    char szEncPath[kcbPath] = "";
    bool fEncDirMade = false;
    bool fShareDirMade = false;
    bool fMounted = false;
};

// Unmounts, removes the data folder this call made, renames the clear copy
// back with its attribute entry, stores R as it was and dumps smb.conf.
void EncryptUndo(ORVASHAREDB *pShareDb, const char *szOldName, ORVASHARE *pOld, ORVASHARE *pNew,
                 const EncryptRun &run)
{
    ErrKeep keep;
    if (run.fMounted) {
        ORVASHAREENCARG arg;
        EncArgInit(&arg, pNew->szName, pNew);
        if (ORVAShareEncryptionAction(ORVA_SHARE_ENC_LOCK, &arg) != 0) {
            ORVA_LOG("Failed to lock share [%s]", pNew->szName);
        }
    }
    if (run.fShareDirMade && rmdir(pNew->szPath) != 0 && errno != ENOENT) {
        ORVA_LOG("Failed to remove [%s], errno=%m", pNew->szPath);
    }
    if (run.fEncDirMade && ShareDirRemoveTree(run.szEncPath) != 0) {
        ORVA_LOG("Failed to remove [%s]", run.szEncPath);
    }
    if (run.fBkp) {
        if (rename(run.szBkp, pOld->szPath) != 0) {
            ORVA_LOG("Failed to rename[%s]->[%s], errno=%m", run.szBkp, pOld->szPath);
        } else {
            const ORVAEANOTICE notice = {0, 0};
            ORVAEARename(run.szBkp, pOld->szPath, -1, &notice);
        }
    }
    pOld->status = run.statusOrig;
    if (ORVAShareDBSet(pShareDb, szOldName, pOld) != 0 || ORVAShareDBDump(pShareDb) != 0) {
        ORVA_LOG("Failed to restore share [%s][0x%04X]", pOld->szName, OLIBCErrGet());
    }
}

// Encryption up to the mount: the checks, the forbidden mode, the clear
// folder renamed aside to "_bkp" and the new encrypted share mounted at N's
// path. 0, or -1 with everything taken back.
int EncryptPrepare(ORVASHAREDB *pShareDb, const char *szOldName, ORVASHARE *pOld, ORVASHARE *pNew, bool fMounts,
                   EncryptRun *pRun)
{
    WriteBioOff(pNew->szPath);
    const int walk = nftw(pOld->szPath, ShareNameLengthCheck, 20, FTW_PHYS);
    if (walk != 0) {
        if (walk < 0) {
            ORVA_LOG("nftw failed");
            ORVA_ERR_SET(ORVA_ERR_SHARE_WALK);
        }
        return -1;
    }
    if (fMounts) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
        return -1;
    }
    pRun->statusOrig = pOld->status;
    pOld->status = (pOld->status & ~static_cast<uint32_t>(ORVA_SHARE_ENC_MASK)) | ORVA_SHARE_ENC_LOCKED;
    if (ShareForbiddenModeSet(pShareDb, pOld, szOldName) != 0) {
        EncryptUndo(pShareDb, szOldName, pOld, pNew, *pRun);
        return -1;
    }
    const int cch =
        snprintf(pRun->szBkp, sizeof(pRun->szBkp), "%s_bkp%ld", pOld->szPath, static_cast<long>(time(nullptr)));
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof(pRun->szBkp)) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        EncryptUndo(pShareDb, szOldName, pOld, pNew, *pRun);
        return -1;
    }
    if (rename(pOld->szPath, pRun->szBkp) != 0) {
        ORVA_LOG("Failed to rename[%s]->[%s], errno=%m", pOld->szPath, pRun->szBkp);
        ORVA_ERR_SET(errno == EROFS ? ORVA_ERR_READ_ONLY_FS : ORVA_ERR_RENAME);
        EncryptUndo(pShareDb, szOldName, pOld, pNew, *pRun);
        return -1;
    }
    pRun->fBkp = true;
    const ORVAEANOTICE notice = {0, 0};
    ORVAEARename(pOld->szPath, pRun->szBkp, -1, &notice);

    pNew->status = (pNew->status & ~static_cast<uint32_t>(ORVA_SHARE_ENC_MASK)) | ORVA_SHARE_ENC_LOCKED;
    if (ShareSetEncPathGet(pNew, pRun->szEncPath, sizeof(pRun->szEncPath)) != 0) {
        EncryptUndo(pShareDb, szOldName, pOld, pNew, *pRun);
        return -1;
    }
    pRun->fEncDirMade = !Exists(pRun->szEncPath);
    pRun->fShareDirMade = !Exists(pNew->szPath);
    // The caller has put the passphrase into a key file of the plain mode;
    // the mount reads it from there.
    ORVASHAREENCARG arg;
    EncArgInit(&arg, pNew->szName, pNew);
    snprintf(arg.szEncPath, sizeof(arg.szEncPath), "%s", pRun->szEncPath);
    arg.cbKey = static_cast<int16_t>(pNew->cbEncKey);
    arg.keyMode = ORVA_SHARE_ENC_KEY_STORED;
    const int rc = ORVAShareEncryptionAction(ORVA_SHARE_ENC_UNLOCK, &arg);
    explicit_bzero(arg.szPassphrase, sizeof(arg.szPassphrase));
    if (rc != 0 || (pNew->status & ORVA_SHARE_ENC_MASK) != ORVA_SHARE_ENC_MOUNTED) {
        ORVA_LOG("decrypt share [%s] failed.", pNew->szName);
        if (rc == 0) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        }
        EncryptUndo(pShareDb, szOldName, pOld, pNew, *pRun);
        return -1;
    }
    pRun->fMounted = true;
    return 0;
}

// The key files follow a name change of an encrypted share (the same key
// re-wrapped under the new name). 0 or -1.
int KeyRename(const ORVASHARE *pOld, const ORVASHARE *pNew, ModifyUndo *pUndo)
{
    ORVASHAREENCARG arg;
    EncArgInit(&arg, pNew->szName, const_cast<ORVASHARE *>(pOld));
    if (ORVAShareEncryptionAction(ORVA_SHARE_ENC_REWRAP, &arg) != 0) {
        ORVA_LOG("Failed to rename encrypted key [%s] -> [%s].", pOld->szName, pNew->szName);
        return -1;
    }
    pUndo->fKeyRenamed = true;
    return 0;
}

// The encrypted-data folder of a locked share follows its path: renamed on
// one volume, moved through "@tmp" to another. 0 or -1.
int EncDirMove(ORVASHAREDB *pShareDb, ORVASHARE *pOld, ORVASHARE *pNew, bool fSameVol, ORVACOPYOPT *pOpt)
{
    char szOldEnc[kcbPath];
    char szNewEnc[kcbPath];
    if (ShareSetEncPathGet(pNew, szNewEnc, sizeof(szNewEnc)) != 0 || ShareSetEncPathGet(pOld, szOldEnc, sizeof(szOldEnc)) != 0) {
        return -1;
    }
    const int rc =
        fSameVol ? OLIBCFileRename(szOldEnc, szNewEnc) : Move(pShareDb, szOldEnc, szNewEnc, ORVA_SHARE_MOVE_ALL, pOpt);
    if (rc != 0) {
        ORVA_LOG("Failed to move data: old path: %s, new path: %s", szOldEnc, szNewEnc);
        if (OLIBCErrGet() == 0) {
            ORVA_ERR_SET(ORVA_ERR_RENAME);
        }
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ShareModify(ORVASHAREDB *pShareDb, const char *szOldName, ORVASHARE *pShare, void *pCopyOpt)
{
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
        ORVA_ERR_SET(ORVA_ERR_SHARE_NO_PATH);
        return -1;
    }
    if (pShare->szPath == nullptr || pShare->szPath[0] == '\0') {
        ORVA_LOG("There is no path configuration in share %s", pShare->szName);
        ORVA_ERR_SET(ORVA_ERR_SHARE_NO_PATH);
        return -1;
    }
    ORVACOPYOPT *pOpt = static_cast<ORVACOPYOPT *>(pCopyOpt);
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
    const uint32_t encOld = pOld->status & ORVA_SHARE_ENC_MASK;
    const uint32_t encNew = pShare->status & ORVA_SHARE_ENC_MASK;
    Kind kind = Kind::kPlain;
    if (encOld == ORVA_SHARE_ENC_MOUNTED && encNew == 0) {
        kind = Kind::kDecrypt;
    } else if (encOld == 0 && encNew == ORVA_SHARE_ENC_MOUNTED) {
        kind = Kind::kEncrypt;
    } else {
        // Mounted and locked are the same encrypted data; plain to locked or
        // back would make the record claim or lose an encryption the data
        // does not follow.
        const bool fLockSwitch = (encOld == ORVA_SHARE_ENC_MOUNTED && encNew == ORVA_SHARE_ENC_LOCKED) ||
                                 (encOld == ORVA_SHARE_ENC_LOCKED && encNew == ORVA_SHARE_ENC_MOUNTED);
        if (encOld != encNew && !fLockSwitch) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        // A mounted share's path shows its clear view: copied, it would
        // land unencrypted at the new path; nothing is mounted at a new one.
        if ((encOld == ORVA_SHARE_ENC_MOUNTED || encNew == ORVA_SHARE_ENC_MOUNTED) && fPathChanged) {
            ORVA_LOG("Share [%s] is mounted, its path cannot change", pOld->szName);
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        if (IsEncrypted(pShare->status)) {
            pShare->cbEncKey = pOld->cbEncKey;
        }
    }
    bool fSameVol = true;
    if (fPathChanged || kind != Kind::kPlain) {
        char szOldVol[64];
        char szNewVol[64];
        if (ORVAShareVolPathGet(pOld->szPath, szOldVol, sizeof(szOldVol)) != 0 ||
            ORVAShareVolPathGet(pShare->szPath, szNewVol, sizeof(szNewVol)) != 0) {
            ORVA_LOG("Illegal path old:[%s], new:[%s]", pOld->szPath, pShare->szPath);
            ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
            return -1;
        }
        fSameVol = strcmp(szOldVol, szNewVol) == 0;
    }
    if (fPathChanged) {
        if (fMounts) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
            return -1;
        }
        // The folder there would be taken over or replaced, or the final
        // rename would fail after every follow-up had the new path.
        int freeState = PathIsFree(pShare->szPath);
        char szNewEnc[kcbPath] = "";
        if (freeState == 1 && fOldEnc) {
            if (ShareSetEncPathGet(pShare, szNewEnc, sizeof(szNewEnc)) != 0) {
                return -1;
            }
            freeState = PathIsFree(szNewEnc);
        }
        if (freeState != 1) {
            ORVA_LOG("Target path [%s] is in use", szNewEnc[0] != '\0' ? szNewEnc : pShare->szPath);
            ORVA_ERR_SET(freeState < 0 ? ORVA_ERR_STAT : 0x3A00);
            return -1;
        }
    }
    ModifyUndo undo;
    undo.pShareDb = pShareDb;
    undo.pOld = pOld;
    undo.pNew = pShare;

    // The data moved but some of it stayed at the old place: the change
    // holds, and fails.
    bool fIncomplete = false;
    char szRaw[kcbPath] = "";  // a decryption's encrypted folder, set aside
    struct ErrAt {
        uint32_t code = 0;
        const char *szFile = nullptr;
        int line = 0;
    } incomplete;
    EncryptRun enc;
    if (kind == Kind::kEncrypt && EncryptPrepare(pShareDb, szOldName, pOld, pShare, fMounts, &enc) != 0) {
        return -1;
    }
    if (kind != Kind::kEncrypt && (fPathChanged || kind == Kind::kDecrypt)) {
        WriteBioOff(pShare->szPath);
    }
    const bool fOldFolderGone = fOldEnc && !Exists(pOld->szPath);
    // Data that is copied now waits in "@tmp" of N's volume until the new
    // record is stored.
    bool fStaged = false;
    if (kind == Kind::kDecrypt || (kind == Kind::kPlain && fPathChanged && !fSameVol && !fOldFolderGone)) {
        if (ShareForbiddenModeSet(pShareDb, pOld, szOldName) != 0) {
            return -1;
        }
        if (Move(pShareDb, pOld->szPath, pShare->szPath, ORVA_SHARE_MOVE_TO_TMP, pOpt) != 0) {
            ORVA_LOG("Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", 1, pOld->szPath,
                     pShare->szPath);
            return -1;
        }
        fStaged = true;
    } else if (kind == Kind::kPlain && fPathChanged && !fOldFolderGone) {
        // The folder moves first and is checked, so that a failure leaves
        // nothing to put back but this one rename.
        if (rename(pOld->szPath, pShare->szPath) != 0) {
            ORVA_LOG("Failed to rename[%s]->[%s], errno=%m", pOld->szPath, pShare->szPath);
            ORVA_ERR_SET(errno == EROFS ? ORVA_ERR_READ_ONLY_FS : ORVA_ERR_RENAME);
            return -1;
        }
        undo.fRenamed = true;
    }
    // After a failure: the follow-ups and the store taken back, a staged
    // copy removed unless it may be the only clear copy.
    auto fail = [&](bool fKeepStaged) {
        UndoKeepingError(undo);
        if (fStaged) {
            ErrKeep keep;
            if (fKeepStaged) {
                char szVol[64] = "";
                ORVAShareVolPathGet(pShare->szPath, szVol, sizeof(szVol));
                const char *szBase = strrchr(pShare->szPath, '/');
                ORVA_LOG("Share [%s]: the copied data stays at [%s/@tmp/%s]", pOld->szName, szVol,
                         szBase != nullptr ? szBase + 1 : pShare->szPath);
            } else if (Move(pShareDb, pOld->szPath, pShare->szPath, ORVA_SHARE_MOVE_CLEAN, nullptr) != 0) {
                ORVA_LOG("Failed to remove the copy of [%s] in @tmp", pShare->szPath);
            }
        }
        return -1;
    };
    ShareDeleteDbFlush(pShareDb);
    if (FollowUps(szOldName, pOld, pShare, fNameChanged, fPathChanged, &undo) != 0) {
        if (kind == Kind::kEncrypt) {
            UndoKeepingError(undo);
            EncryptUndo(pShareDb, szOldName, pOld, pShare, enc);
            return -1;
        }
        return fail(false);
    }
    if (kind == Kind::kEncrypt) {
        // The clear copy goes into the encrypted folder and then away: from
        // here on the share stays encrypted whatever fails.
        if (Move(pShareDb, enc.szBkp, pShare->szPath, ORVA_SHARE_MOVE_ENCRYPT, pOpt) != 0) {
            ORVA_LOG("Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", 8, enc.szBkp, pShare->szPath);
            if (OLIBCErrGet() != ORVA_ERR_COPY_RMDIR) {
                UndoKeepingError(undo);
                EncryptUndo(pShareDb, szOldName, pOld, pShare, enc);
                return -1;
            }
            // The data is in the encrypted folder; only the clear source's
            // removal stopped at what was written after its copy, which
            // stays. The share is encrypted: it goes on, and fails.
            fIncomplete = true;
            incomplete = {OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine()};
        }
    }
    // Stored only now: a failure above leaves the cache as smb.conf has it.
    if (ORVAShareDBSet(pShareDb, szOldName, pShare) != 0) {
        ORVA_LOG("ORVAShareDBSet [%s] failed. orvaerr=0x%04X", pShare->szName, OLIBCErrGet());
        if (kind == Kind::kEncrypt) {
            ORVA_LOG("Share [%s] stays encrypted at [%s]", pShare->szName, pShare->szPath);
            UndoKeepingError(undo);
            return -1;
        }
        return fail(false);
    }
    undo.fStored = true;

    if (kind == Kind::kDecrypt) {
        // The key goes and the encrypted folder takes the share's path; the
        // clear copy in "@tmp" replaces it below.
        ORVASHAREENCARG arg;
        EncArgInit(&arg, pOld->szName, pOld);
        const uint32_t status = pOld->status;
        pOld->status = (status & ~static_cast<uint32_t>(ORVA_SHARE_ENC_MASK)) | ORVA_SHARE_ENC_MOUNTED;
        const int rc = ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_REMOVE, &arg);
        pOld->status = status;
        if (rc != 0) {
            ORVA_LOG("Delete old data failed.");
            return fail(true);
        }
        // The encrypted folder now at the path can no longer be read; it
        // leaves the path for the clear copy, and goes once that is in place.
        if (Exists(pOld->szPath) && ORVAShareMove2Tmp(pOld->szPath, szRaw, sizeof(szRaw)) != 0) {
            ORVA_LOG("Move %s to @tmp failed. orvaerr=0x%04x", pOld->szPath, OLIBCErrGet());
            szRaw[0] = '\0';
        }
    } else if (kind == Kind::kEncrypt) {
        if ((pShare->status & ORVA_SHARE_AUTODECRYPT) == 0) {
            ORVASHAREENCARG arg;
            EncArgInit(&arg, pShare->szName, pShare);
            arg.keyMode = ORVA_SHARE_ENC_KEY_STORED;
            const int rc = ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &arg);
            explicit_bzero(arg.szPassphrase, sizeof(arg.szPassphrase));
            if (rc != 0) {
                // The data is encrypted by now: the record says so, and the
                // key file of the plain mode still opens it.
                ORVA_LOG("Key re-encrypt failed.");
                ErrKeep keep;
                if (ORVAShareDBDump(pShareDb) != 0) {
                    ORVA_LOG("Failed to dump smb.conf for share [%s]", pShare->szName);
                }
                return -1;
            }
        }
    } else if (fOldEnc) {
        // The key is renamed first: taking that back is cheap, moving the
        // data folder back to another volume is not.
        if (fNameChanged && KeyRename(pOld, pShare, &undo) != 0) {
            return fail(false);
        }
        if (fPathChanged && EncDirMove(pShareDb, pOld, pShare, fSameVol, pOpt) != 0) {
            return fail(false);
        }
    }
    if (fStaged) {
        ShareDeleteDbFlush(pShareDb);
        bool fPlaced = false;
        // A decryption's source is the encrypted folder, set aside above.
        const char *szFrom = kind == Kind::kDecrypt ? pShare->szPath : pOld->szPath;
        if (orvashmove::FromTmp(szFrom, pShare->szPath, nullptr, &fPlaced) != 0) {
            ORVA_LOG("Failed to Move tmp data to new share: old path: %s, new path: %s", pOld->szPath, pShare->szPath);
            if (!fPlaced && kind != Kind::kDecrypt) {
                return fail(true);
            }
            if (!fPlaced) {
                // The key is gone: the record says the data is clear, and
                // the clear copy waits in "@tmp" to be moved into place.
                char szVol[64] = "";
                ORVAShareVolPathGet(pShare->szPath, szVol, sizeof(szVol));
                const char *szBase = strrchr(pShare->szPath, '/');
                ORVA_LOG("Share [%s]: the copied data stays at [%s/@tmp/%s]", pOld->szName, szVol,
                         szBase != nullptr ? szBase + 1 : pShare->szPath);
            }
            // The data stands at the new path: the record names it, and
            // what stayed at the old one is reported.
            fIncomplete = true;
            incomplete = {OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine()};
        }
    }
    if (undo.fRenamed) {
        const ORVAEANOTICE notice = {0, 0};
        ORVAEARename(pOld->szPath, pShare->szPath, -1, &notice);
    }
    if (!fIncomplete && szRaw[0] != '\0' && SHAREIRemoveDir(szRaw, 0) != 1) {
        ORVA_LOG("Failed to remove the dir which path=%s and type=[0]", szRaw);
    }
    if (fIncomplete) {
        if (ORVAShareDBDump(pShareDb) != 0) {
            ORVA_LOG("Failed to dump smb.conf for share [%s]", pShare->szName);
        }
        OLIBCErrSetEx(incomplete.code, incomplete.szFile, incomplete.line);
        return -1;
    }
    return 0;
}
