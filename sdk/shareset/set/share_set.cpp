/*
 * Creates a share when no old name is given, otherwise changes the named one. ORVAShareSet first
 * checks the request, lets the old file index go and runs the PRE plugins. ShareSetLocked then
 * does the database work under the smb lock, and the sync hooks, indexing and POST plugins follow
 * once the lock is released. Failures of those later steps are only logged: the return value is
 * that of the locked step, and the error record taken right after it is put back at the end.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/afp.h"
#include "orva/backup_r2r.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/index.h"
#include "orva/lock.h"
#include "orva/proc.h"
#include "orva/r2r_hooks.h"
#include "orva/share.h"
#include "orva/volume.h"
#include "orva/share_set.h"
#include "orva/unicode.h"
#include "shareset_internal.h"

namespace {

constexpr char kAclTool[] = "/usr/orva/bin/orvaacltool";

// A saved error record. Later calls may set errors of their own, and restoring this one keeps the
// first cause readable for the caller.
struct ErrRecord {
    uint32_t code;
    const char *szFile;
    int line;

    static ErrRecord Now() { return {OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine()}; }
    void Restore() const { OLIBCErrSetEx(code, szFile, line); }
};

bool IsLocked(uint32_t status)
{
    return (status & ORVA_SHARE_ENC_MASK) == ORVA_SHARE_ENC_LOCKED;
}

// The refusals of the checks that need no database: an encrypted share is
// created locked; the state changes only between mounted and locked, by an
// encryption (plain to mounted) or a permanent decryption (mounted to
// plain); a mounted share keeps its path.
int CheckRequest(const ORVASHARE *pOld, const ORVASHARE *pNew)
{
    const uint32_t encNew = pNew->status & ORVA_SHARE_ENC_MASK;
    if (pOld == nullptr) {
        if (encNew != 0 && encNew != ORVA_SHARE_ENC_LOCKED) {
            ORVA_LOG("Share [%s] can only be created locked", pNew->szName);
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        return 0;
    }
    const uint32_t encOld = pOld->status & ORVA_SHARE_ENC_MASK;
    const bool fLockSwitch = (encOld == ORVA_SHARE_ENC_MOUNTED && encNew == ORVA_SHARE_ENC_LOCKED) ||
                             (encOld == ORVA_SHARE_ENC_LOCKED && encNew == ORVA_SHARE_ENC_MOUNTED);
    // Encrypting and decrypting may bring a new path along although one side is mounted. Locking,
    // unlocking and a share that stays mounted may not; a share locked before and after may move.
    const bool fEncrypt = encOld == 0 && encNew == ORVA_SHARE_ENC_MOUNTED;
    const bool fDecrypt = encOld == ORVA_SHARE_ENC_MOUNTED && encNew == 0;
    const bool fPathChanged = strcmp(pOld->szPath, pNew->szPath) != 0;
    if (encOld != encNew && !fLockSwitch && !fEncrypt && !fDecrypt) {
        ORVA_LOG("Encryption state change [%s] %u->%u is not supported", pOld->szName, encOld, encNew);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Its path shows the clear view: copied, it would land unencrypted.
    if ((encOld == ORVA_SHARE_ENC_MOUNTED || encNew == ORVA_SHARE_ENC_MOUNTED) && !fEncrypt && !fDecrypt &&
        fPathChanged) {
        ORVA_LOG("Share [%s] is mounted, its path cannot change", pOld->szName);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (!fPathChanged) {
        return 0;
    }
    char szOldVol[64];
    char szNewVol[64];
    // Only the look-ups themselves are tested: old and new volume may differ, but each path must
    // have one.
    if (ORVAShareVolPathGet(pOld->szPath, szOldVol, sizeof(szOldVol)) != 0 ||
        ORVAShareVolPathGet(pNew->szPath, szNewVol, sizeof(szNewVol)) != 0) {
        ORVA_LOG("Illegal path old:[%s], new:[%s]", pOld->szPath, pNew->szPath);
        ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
        return -1;
    }
    return 0;
}

// Steps inside lock_smb on the open database: the name checks, the work,
// the dump, the right map and the Time Machine share. 0 or -1.
int ShareSetLocked(ORVASHAREDB *pShareDb, const char *szOldName, ORVASHARE *pShare, void *pCopyOpt)
{
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = ShareIKeyOfName(pShare->szName, szKey);
    // One is taken off the count for the look-up, so a count of 1 or less would leave no key to
    // search for.
    if (cbKey <= 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const bool fExists = ORVAShareDBCheckExists(pShareDb, szKey, cbKey - 1) == 1;
    if (szOldName == nullptr) {
        if (fExists) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_EXISTS);
            return -1;
        }
    } else {
        // Names are compared without regard to case: renaming Data to data finds the share's own
        // record under the new name, which must not count as a clash. With a really different
        // name, an existing record is another share and refuses the change.
        if (OLIBCUnicodeUTF8StrCaseCmp(szOldName, pShare->szName) == 0) {
            if (!fExists) {
                ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
                return -1;
            }
        } else if (fExists) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_EXISTS);
            return -1;
        }
        char szOldKey[OLIB_BDB_KEY_NAME_SIZE];
        const int cbOldKey = ShareIKeyOfName(szOldName, szOldKey);
        // The old record was read before the lock was taken, so the share may have gone since; it
        // is looked up again here.
        if (cbOldKey <= 1 || ORVAShareDBCheckExists(pShareDb, szOldKey, cbOldKey - 1) != 1) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
            return -1;
        }
    }
    // Bits are only added, and in the record passed in, so the create or modify step below stores
    // them too.
    pShare->status |= ORVAShareServiceStatusGet(pShare->szName);
    const int rc = szOldName == nullptr ? ShareCreate(pShareDb, pShare)
                                        : ShareModify(pShareDb, szOldName, pShare, pCopyOpt);
    // A failed dump fails the call like a failed change, and the map and Time Machine steps are
    // then left out.
    if (rc != 0 || ORVAShareDBDump(pShareDb) != 0) {
        return -1;
    }
    // From here on failures are only logged: the change and its dump are done and the share stands
    // without these extras.
    if (ORVAShareMapSet(szOldName != nullptr ? szOldName : pShare->szName, pShare, nullptr) != 0) {
        if (szOldName == nullptr) {
            ORVA_LOG("Failed to set share right map: [%s], errno=0x%04X", pShare->szName, OLIBCErrGet());
        } else {
            ORVA_LOG("Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", szOldName,
                     pShare->szName, OLIBCErrGet());
        }
    }
    // An exact comparison, unlike the name check above: going from Data to data also renames the
    // Time Machine share.
    if (szOldName != nullptr && strcmp(szOldName, pShare->szName) != 0 &&
        ORVAAFPSetTimeMachine(szOldName, pShare->szName) != 0) {
        ORVA_LOG("Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X", szOldName,
                 pShare->szName, OLIBCErrGet());
    }
    return 0;
}

void RunAclTool(const char *szPath)
{
    const int rc = OLIBCProcExec(kAclTool, "-set-share-default-perm", szPath, nullptr, nullptr);
    if (rc != 0) {
        ORVA_LOG("Failed to set default permission of [%s], ret=%d", szPath, rc);
    }
}

// The indexing follow-ups after a successful change.
void IndexFollowUps(const ORVASHARE *pOld, const ORVASHARE *pNew)
{
    // A locked share gets no file index call below; the ACL tool runs whether it is locked or not.
    const bool fLocked = IsLocked(pNew->status);
    const bool fIndexNew = (pNew->status & ORVA_SHARE_FILEINDEX) != 0;
    const bool fAclNew = (pNew->status & ORVA_SHARE_EDIT_ACL) != 0;
    if (pOld == nullptr) {
        if (fIndexNew && !fLocked && ORVAShareFIndexSet(1, pNew->szName) != 0) {
            ORVA_LOG("Failed to set file index of [%s] on", pNew->szName);
        }
        if (fAclNew) {
            RunAclTool(pNew->szPath);
        }
        return;
    }
    const bool fIndexOld = (pOld->status & ORVA_SHARE_FILEINDEX) != 0;
    if (fIndexNew && !fIndexOld && !fLocked) {
        if (ORVAShareFIndexSet(1, pNew->szName) != 0) {
            ORVA_LOG("Failed to set file index of [%s] on", pNew->szName);
        }
    } else if (fIndexNew && fIndexOld && !fLocked) {
        // Counterpart of the unset sent before the change. That one looks at the old record's lock
        // state and this one at the new: locking a share sends only the unset, unlocking it only
        // the set.
        ORVAFIndexNotify(pNew->szName, ORVA_FINDEX_NOTIFY_SET);
    }
    if (fAclNew && (pOld->status & ORVA_SHARE_EDIT_ACL) == 0) {
        RunAclTool(pNew->szPath);
    }
    if ((pNew->status & ORVA_SHARE_MEDIAINDEX) != 0 && strcmp(pOld->szPath, pNew->szPath) != 0) {
        char szOldVol[64];
        char szNewVol[64];
        if (ORVAShareVolPathGet(pOld->szPath, szOldVol, sizeof(szOldVol)) != 0 ||
            ORVAShareVolPathGet(pNew->szPath, szNewVol, sizeof(szNewVol)) != 0) {
            ORVA_LOG("Illegal path old:[%s], new:[%s]", pOld->szPath, pNew->szPath);
        } else if (strcmp(szOldVol, szNewVol) != 0) {
            // Only a move to another volume adds the folder; a new path on the same volume does
            // not.
            ORVAEAIndex(pNew->szPath, nullptr, ORVA_EA_INDEX_ADD_FOLDER);
        }
    }
}

}  // namespace

extern "C" int ORVAShareSet(const char *szOldName, ORVASHARE *pShare, void *pCopyOpt)
{
    if (pShare == nullptr || pShare->szName == nullptr || pShare->szPath == nullptr || pShare->szPath[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (!BlOLIBIsShareName(pShare->szName)) {
        ORVA_LOG("Bad BlOLIBIsShareName with %s", pShare->szName);
        ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_NAME);
        return -1;
    }
    ORVASHARE *pOld = nullptr;
    if (szOldName != nullptr && ORVAShareGet(szOldName, &pOld) != 0) {
        ORVAShareFree(pOld);
        return -1;
    }
    // Up to the space check below nothing has been altered, so a refusal only has to free the old
    // record.
    if (CheckRequest(pOld, pShare) != 0 || !ShareVolumeIsWritable(pShare->szPath) ||
        (pOld != nullptr && !ShareVolumeIsWritable(pOld->szPath))) {
        ORVAShareFree(pOld);
        return -1;
    }
    // A new path is a folder below a volume and nothing else: smb.conf,
    // the removals of the helpers and the final rename act on it.
    if ((pOld == nullptr || strcmp(pOld->szPath, pShare->szPath) != 0) && !ORVAVolumePathIsOnVolume(pShare->szPath)) {
        ORVA_LOG("Bad share path [%s]", pShare->szPath);
        ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
        ORVAShareFree(pOld);
        return -1;
    }
    const bool fIndexNew = (pShare->status & ORVA_SHARE_FILEINDEX) != 0;
    const bool fIndexOld = pOld != nullptr && (pOld->status & ORVA_SHARE_FILEINDEX) != 0;
    if (fIndexNew && !fIndexOld) {
        const int enough = ORVAFIndexIsSpaceEnough(pShare->szPath);
        // 1 means enough space. 0 gets the write error as its code; other values leave the error
        // record as it is.
        if (enough != 1) {
            if (enough == 0) {
                ORVA_ERR_SET(ORVA_ERR_WRITE);
            }
            ORVAShareFree(pOld);
            return -1;
        }
    }
    // The old index is let go before the change and taken back after a
    // failure.
    bool fIndexSwitchedOff = false;
    // At most one of the two flags is set, and it tells the failure branch at the end which call
    // takes the index back.
    bool fIndexNotified = false;
    if (pOld != nullptr) {
        if (fIndexOld && !fIndexNew) {
            if (ORVAShareFIndexSet(0, pOld->szName) != 0) {
                ORVA_LOG("Failed to set file index of [%s] off", pOld->szName);
            }
            fIndexSwitchedOff = true;
        } else if (fIndexOld && fIndexNew && !IsLocked(pOld->status)) {
            ORVAFIndexNotify(pOld->szName, ORVA_FINDEX_NOTIFY_UNSET);
            fIndexNotified = true;
        }
    }
    SHARESETPLUGINDATA *pData = static_cast<SHARESETPLUGINDATA *>(calloc(1, sizeof(SHARESETPLUGINDATA)));
    if (pData == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVAShareFree(pOld);
        return -1;
    }
    int result = -1;
    ErrRecord errLocked = ErrRecord::Now();
    // The old record goes over to the plugin data here: the returns above free it themselves, the
    // code below leaves that to ShareSetPluginExit.
    if (ShareSetPluginInit(pData, &pOld, &pShare) == 0) {
        // A failing PRE plugin does not stop the change.
        if (ShareSetPluginAction(ORVA_PLUGIN_ACTION_PRE, pData) != 0) {
            ORVA_LOG("Fail to execute share plugin (PRE)");
        }
        if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
            ORVA_ERR_SET(ORVA_ERR_LOCK);
        } else {
            // Opened and closed inside the lock, so the name checks and the write that relies on
            // them see no change by another holder of this lock.
            ORVASHAREDB *pShareDb = ORVAShareDBOpen();
            if (pShareDb == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_OPEN);
            } else {
                result = ShareSetLocked(pShareDb, szOldName, pShare, pCopyOpt);
                ORVAShareDBClose(pShareDb);
            }
            if (OLIBCFileUnlock(ORVA_LOCK_SMB) != 0) {
                ORVA_ERR_SET(ORVA_ERR_UNLOCK);
            }
        }
        // Taken before the hooks and indexing run, as their failures would otherwise hide the
        // cause of the locked step.
        errLocked = ErrRecord::Now();
        // The shared-folder sync hooks learn of a change here.
        if (result == 0 && pOld != nullptr && ORVABackupR2RWatchedShareUpdate(pOld, pShare) != 0) {
            ORVA_LOG("Failed to update R2R watched share. remove share:[%s], add share:[%s]", pOld->szName,
                     pShare->szName);
        }
        if (result == 0) {
            IndexFollowUps(pOld, pShare);
        }
        errLocked.Restore();
    }
    // POST runs after a failure too; the plugins tell the outcome from this field.
    pData->result = result;
    if (ShareSetPluginAction(ORVA_PLUGIN_ACTION_POST, pData) != 0) {
        ORVA_LOG("Fail to execute share plugin (POST)");
    }
    // Has to come before ShareSetPluginExit, since the old record's name is still needed here.
    if (result != 0) {
        if (fIndexSwitchedOff && ORVAShareFIndexSet(1, pOld->szName) != 0) {
            ORVA_LOG("Failed to set file index of [%s] on again", pOld->szName);
        } else if (fIndexNotified) {
            ORVAFIndexNotify(pOld->szName, ORVA_FINDEX_NOTIFY_SET);
        }
    }
    ShareSetPluginExit(pData);  // frees the old record
    free(pData);
    // The POST plugins, the index calls and the cleanup may have changed the error record since it
    // was last restored.
    errLocked.Restore();
    return result;
}
