#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/afp.h"
#include "orva/backup_r2r.h"
#include "orva/bdb.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/fs.h"
#include "orva/index.h"
#include "orva/lock.h"
#include "orva/nfs.h"
#include "orva/proc.h"
#include "orva/r2r_hooks.h"
#include "orva/service.h"
#include "orva/share_encrypt.h"
#include "orva/share_set.h"
#include "share_delete_internal.h"

namespace {

constexpr uint32_t kUnmountTypes = 0x1A0;  // CIFS, ISO 9660, UDF
constexpr char kWbEvent[] = "/usr/orva/bin/wbevent";

// Starts the program detached: nobody waits for it and it holds none of
// this process's locks.
int StartDetached(const char *szProg, char *const rgszArgv[])
{
    const int ret = OLIBCProcForkNoWaitChild();
    if (ret < 0) {
        return -1;
    }
    if (ret == 0) {
        OLIBCFileLockCloseAll();
        execv(szProg, rgszArgv);
        _exit(255);
    }
    return 0;
}

// 0 when the share may go on, 1 when file systems stay mounted below it.
int Unmount(const ORVASHARE *pShare)
{
    const int has = ORVAFSHasMountPoint(pShare->szPath);
    if (has < 0) {
        ORVA_LOG("Fail to check ORVAFSHasMountPoint(%s)[0x%04X %s:%d]", pShare->szPath, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return 0;
    }
    if (has == 0) {
        return 0;
    }
    if (ORVAFSIsoRemoteUnmount(pShare->szPath, kUnmountTypes, 1) != 0) {
        ORVA_LOG("Fail to delete share (%s, %s), because fail to unmount iso/remote mount points", pShare->szName,
                 pShare->szPath);
        return 1;
    }
    // What is still mounted (a bind, NFS, a disk) would be emptied with the
    // folder or hidden below a kept share's settings gone.
    if (ORVAFSHasMountPoint(pShare->szPath) != 0) {
        ORVA_LOG("Fail to delete share (%s, %s), because file systems are still mounted below it", pShare->szName,
                 pShare->szPath);
        return 1;
    }
    return 0;
}

// Removes the key with the data (it comes back to the share path), or
// locks the share and keeps key and data for a later unlock.
void EncryptionStep(SHARE_DELETE_CTX *pCtx, ORVASHARE *pShare)
{
    ORVASHAREENCARG arg;
    memset(&arg, 0, sizeof(arg));
    snprintf(arg.szName, sizeof(arg.szName), "%s", pShare->szName);
    arg.pShare = pShare;
    const int action = pCtx->cleanData == 1 ? ORVA_SHARE_ENC_KEY_REMOVE : ORVA_SHARE_ENC_LOCK;
    // The action starts from a clear error record: an earlier share's
    // cause is kept.
    const uint32_t err = OLIBCErrGet();
    const char *szFile = OLIBCErrGetFile();
    const int line = OLIBCErrGetLine();
    if (ORVAShareEncryptionAction(action, &arg) != 0) {
        ORVA_LOG("Encryption action %d on [%s] failed [0x%04X %s:%d]", action, pShare->szName, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
    }
    memset(&arg, 0, sizeof(arg));
    OLIBCErrSetEx(err, szFile, line);
}

// The anonymous FTP root goes with the share, under the settings file's
// lock from its check to the last write: a root chosen meanwhile is not
// cleared. A lock that cannot be had leaves both keys and fails the call
// as a failed copy-destination reset does. 0, or -1 when the call ends.
int FtpRootClear(OLIBMRESULT *pMResult, const char *szName)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("Failed to lock orvainfo");
        if (OLIBCMResultSetPluginError(pMResult) != 0) {
            syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetPluginError fail", ORVA_SRC, __LINE__);
            return -1;
        }
        return 0;
    }
    orva::ScopeExit unlock([] {
        if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
            ORVA_LOG("Failed to unlock orvainfo");
        }
    });
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "ftpanonymousroot", szName, 0) != 1) {
        return 0;
    }
    if (OLIBCINFOSetKeyValue("ftpanonymousroot", "") != 0) {
        syslog(LOG_WARNING, "%s:%d Failed to clean ftpanonymousroot of /etc/orvainfo.conf", ORVA_SRC, __LINE__);
    }
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "ftpanonymouschroot", "yes", 0) == 1 &&
        OLIBCINFOSetKeyValue("ftpanonymouschroot", "no") != 0) {
        syslog(LOG_WARNING, "%s:%d Failed to set ftpanonymouschroot of /etc/orvainfo.conf", ORVA_SRC, __LINE__);
    }
    return 0;
}

void ServiceStep(const char *szName)
{
    const int id = ORVAServiceIdGet(szName);
    if (id <= 0) {
        return;
    }
    syslog(LOG_INFO, "%s:%d Start to del %s with id %d", ORVA_SRC, __LINE__, szName, id);
    if (ORVAServiceLinkRemove(id) != 0) {
        ORVA_LOG("Failed to delete %s with service id: %d", szName, id);
    }
    if (id == ORVA_SERVICE_SURVEILLANCE) {
        const char *rgszArgv[] = {kWbEvent, "-b", nullptr};
        if (StartDetached(kWbEvent, const_cast<char *const *>(rgszArgv)) != 0) {
            ORVA_LOG("Failed to delete Surveillance DB entries of event");
        }
    }
}

}  // namespace

void ShareDeleteDbFlush(ORVASHAREDB *pShareDb)
{
    if (OLIBCBdbSync(pShareDb->pDb) != 0) {
        ORVA_LOG("Failed to flush the share database [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
    }
}

int ShareDeleteOne(SHARE_DELETE_CTX *pCtx, int i, ORVASHARE *pShare)
{
    const uint32_t idx = static_cast<uint32_t>(i);
    const char *szName = pShare->szName;
    const char *szPath = pShare->szPath;
    const bool fEncrypted = (pShare->status & ORVA_SHARE_ENC_MASK) != 0;

    // An encrypted share is itself a mount at its path.
    if (!fEncrypted && Unmount(pShare) != 0) {
        if (OLIBCMResultSetCoreError(pCtx->pMResult, idx, ORVA_ERR_SHARE_MOUNTED) != 0) {
            syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetCoreError fail", ORVA_SRC, __LINE__);
            return -1;
        }
        return 1;
    }
    if (pShare->status & ORVA_SHARE_FILEINDEX) {
        ORVAFIndexNotify(szName, ORVA_FINDEX_NOTIFY_UNSET);
    }
    if (pCtx->fMap && (strncmp(szPath, "/volumeUSB", 10) == 0 || strncmp(szPath, "/volumeSATA", 11) == 0) &&
        OLIBCFileRemoveSection(ORVA_SHARE_MAP, szName) != 0) {
        ORVA_LOG("Failed to remove [%s] from the share map [0x%04X]", szName, OLIBCErrGet());
    }
    const bool fSd = pCtx->szSdFolder != nullptr && strcmp(pCtx->szSdFolder, szName) == 0;
    const bool fUsb = pCtx->szUsbFolder != nullptr && strcmp(pCtx->szUsbFolder, szName) == 0;
    ShareDeleteDbFlush(pCtx->pShareDb);
    ORVAIndexAdd(szPath, ORVA_INDEX_MODE_DEL);
    if (fEncrypted) {
        EncryptionStep(pCtx, pShare);
    }
    if (pCtx->cleanData == 1) {
        char szMoved[4096];
        if (ORVAShareMove2Tmp(szPath, szMoved, sizeof(szMoved)) != 0) {
            syslog(LOG_WARNING, "%s:%d ORVAShareMove2Tmp() failed; szPath == [%s]", ORVA_SRC, __LINE__, szPath);
            const uint32_t code = OLIBCErrGet() != 0 ? OLIBCErrGet() : ORVA_ERR_RENAME;
            if (OLIBCMResultSetCoreError(pCtx->pMResult, idx, code) != 0) {
                syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetCoreError fail", ORVA_SRC, __LINE__);
                return -1;
            }
            return 1;
        }
        if (OLIBCSzListPush(pCtx->ppslMoved, szMoved) < 0) {
            ORVA_LOG("Failed to keep [%s] for removal", szMoved);
        }
    } else if (SHAREIRemoveDir(szPath, 0x1) <= 0) {
        ORVA_LOG("SHAREIRemoveDir() failed; szPath == [%s]", szPath);
    }
    pCtx->fHandled = 1;
    if (ORVAShareDBDelete(pCtx->pShareDb, szName) != 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
        syslog(LOG_WARNING, "%s:%d Failed to delete the share: %s", ORVA_SRC, __LINE__, szName);
    }
    if (OLIBCMResultSetCoreError(pCtx->pMResult, idx, 0) != 0) {
        syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetCoreError fail", ORVA_SRC, __LINE__);
        return -1;
    }
    pCtx->fSdDeleted |= fSd ? 1 : 0;
    pCtx->fUsbDeleted |= fUsb ? 1 : 0;
    if (ORVAAFPDelTimeMachine(szName) != 0) {
        ORVA_LOG("Failed to remove time machine share: %s", szName);
    }
    if (pCtx->fNFS && ORVANFSRuleDelete(ORVA_NFS_EXPORTS, szPath) != 0) {
        syslog(LOG_WARNING, "%s:%d Failed to remove the rule of path: %s", ORVA_SRC, __LINE__, szPath);
    }
    if (ORVABackupR2RWatchedShareDelete(pShare) != 0) {
        ORVA_LOG("Failed to delete R2R watched-share. shareName:[%s]", szName);
    }
    if (FtpRootClear(pCtx->pMResult, szName) != 0) {
        return -1;
    }
    ServiceStep(szName);
    return 0;
}
