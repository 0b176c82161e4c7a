/*
 * Deletes a list of shares in one call and records an outcome for each name in the result object.
 * The names are looked up under a shared lock, the plugins run their PRE action, then
 * ShareDeleteOne handles the known shares under an exclusive lock with one database handle. After
 * that the copy destinations are reset, the database is dumped, the lock is released and rm is
 * started for the moved folders. The core-error array links the stages: 0 means deleted, the
 * not-handled code means still to do. The End label runs the POST action and frees what was
 * allocated.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/lock.h"
#include "orva/proc.h"
#include "orva/share_set.h"
#include "orva/usbcopy.h"
#include "share_delete_internal.h"

namespace {

constexpr int kDestFolderSize = 492;
// An argument list longer than this holds at least one folder; rm is not started otherwise.
constexpr int kRmFixedArgs = 3;  // "/bin/rm" "-rf" "--one-file-system"
constexpr uint32_t kErrRemoveStart = 0x3900;

// A snapshot of the library's last error, taken on construction. Clean-up calls may overwrite that
// error, and Restore puts back the one the caller should see. The file name is kept as a pointer,
// not copied.
struct ErrSaved {
    uint32_t code;
    const char *szFile;
    int line;
    ErrSaved() : code(OLIBCErrGet()), szFile(OLIBCErrGetFile()), line(OLIBCErrGetLine()) {}
    void Restore() const { OLIBCErrSetEx(code, szFile, line); }
};

// Every share of the list as looked up: the stored record, or for an
// empty or unknown name a placeholder holding only the name (the record
// allocator refuses its empty path). 0 when at least one name is stored,
// 1 when none is, -1 when the call ends.
int LookUp(char **rgszNames, int n, OLIBMRESULT *pMResult, ORVASHARE **rgpShares, ORVASHARE *rgPlaceholders)
{
    // Each slot starts at its placeholder and is replaced when a stored record is found, so the
    // plugins get a record for every index. The placeholder strings are borrowed from the caller
    // or are literals and must not be freed.
    for (int i = 0; i < n; i++) {
        ORVASHARE *pPlace = &rgPlaceholders[i];
        pPlace->szName = const_cast<char *>(rgszNames[i] != nullptr ? rgszNames[i] : "");
        pPlace->szComment = const_cast<char *>("");
        pPlace->szPath = const_cast<char *>("");
        pPlace->szInvalidUsers = const_cast<char *>("");
        pPlace->szWriteList = const_cast<char *>("");
        pPlace->szReadList = const_cast<char *>("");
        rgpShares[i] = pPlace;
    }
    // The look-up only reads, so a shared lock is enough. It is given back before returning, and
    // the PRE action runs without it.
    if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        const ErrSaved err;
        OLIBCFileUnlock(ORVA_LOCK_SMB);
        err.Restore();
        return -1;
    }
    ORVASHAREDB *pShareDb = ORVAShareDBOpen();
    if (pShareDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        const ErrSaved err;
        OLIBCFileUnlock(ORVA_LOCK_SMB);
        err.Restore();
        return -1;
    }
    // With "docs" stored, the list {"docs", ""} leaves slot 0 at the not-handled code, gives slot
    // 1 ORVA_ERR_BAD_ARG and answers 0. A name that cannot be found does not stop the loop;
    // failing to record its code does.
    int ret = 1;
    for (int i = 0; i < n; i++) {
        const char *szName = rgszNames[i];
        uint32_t code = 0;
        if (szName == nullptr || szName[0] == '\0') {
            code = ORVA_ERR_BAD_ARG;
        } else {
            ORVASHARE *pShare = nullptr;
            if (ORVAShareDBGet(pShareDb, szName, &pShare) != 0) {
                ORVAShareFree(pShare);
                ORVA_LOG("Fail to get share info");
                // Never 0: that would read as deleted.
                code = OLIBCErrGet() != 0 ? OLIBCErrGet() : ORVA_ERR_SHARE_NOT_EXIST;
            } else {
                rgpShares[i] = pShare;
                ret = 0;
                continue;
            }
        }
        if (OLIBCMResultSetCoreError(pMResult, static_cast<uint32_t>(i), code) != 0) {
            syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetCoreError fail", ORVA_SRC, __LINE__);
            ret = -1;
            break;
        }
    }
    // Closing and unlocking may change the last error, so the one from the loop is put back,
    // unless the unlock fails and becomes the error to report.
    const ErrSaved err;
    ORVAShareDBClose(pShareDb);
    if (OLIBCFileUnlock(ORVA_LOCK_SMB) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
    } else {
        err.Restore();
    }
    return ret;
}

// The destination of a copy kind, or NULL without the feature. 0 or -1.
int DestFolderGet(int kind, const char *szFeature, char *szBuf, const char **pszFolder)
{
    *pszFolder = nullptr;
    if (OLIBCINFOIsYes(szFeature) != 1) {
        return 0;
    }
    if (USBCopyGetDestFolder(kind, szBuf, kDestFolderSize) != 0) {
        ORVA_LOG("Failed to get %s destination folder", kind == ORVA_USBCOPY_SD ? "SDCopy" : "USBCopy");
        return -1;
    }
    *pszFolder = szBuf;
    return 0;
}

// 0, or -1 when the flag could not be set (the call ends). A destination
// chosen elsewhere since the read is left (the reset's 0), no failure.
int DestFolderReset(OLIBMRESULT *pMResult, int kind, const char *szFolder)
{
    if (USBCopyResetShareFolder(kind, szFolder, szFolder) >= 0) {
        return 0;
    }
    ORVA_LOG("Failed to reset share folder: %s", szFolder);
    // The failure is noted in the result object and the call goes on; ORVAShareDelete returns 0
    // only when OLIBCMResultPluginSuccess answers 1.
    if (OLIBCMResultSetPluginError(pMResult) != 0) {
        syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetPluginError fail", ORVA_SRC, __LINE__);
        return -1;
    }
    return 0;
}

// Starts the removal of the moved folders; nobody waits for it.
void RemovalStart(OLIBMRESULT *pMResult, const OLIBSZLIST *pslCmd)
{
    // The extra slot stays null from calloc and ends the vector: three fixed arguments and two
    // folders make 5 items in 6 slots. The strings still belong to pslCmd, so just the array is
    // freed.
    char **rgszArgv = static_cast<char **>(calloc(static_cast<size_t>(pslCmd->nItem) + 1, sizeof(char *)));
    int ret = -1;
    if (rgszArgv != nullptr) {
        for (int i = 0; i < pslCmd->nItem; i++) {
            rgszArgv[i] = pslCmd->item[i];
        }
        ret = OLIBCProcExecv("/bin/rm", rgszArgv, 0);
        free(rgszArgv);
    }
    // A failed allocation leaves ret at -1 and is reported like a failed start.
    if (ret != 0) {
        const int err = errno;
        ORVA_LOG("Remove shares failed. errno=%d/%m", err);
        ORVA_ERR_SET(kErrRemoveStart);
        if (OLIBCMResultSetPluginError(pMResult) != 0) {
            syslog(LOG_DEBUG, "%s:%d OLIBCMResultSetPluginError fail", ORVA_SRC, __LINE__);
        }
    }
}

// One zero is enough, so a list in which some names failed still counts as a deletion.
bool AnyDeleted(const uint32_t *rgCoreErrors, int n)
{
    for (int i = 0; i < n; i++) {
        if (rgCoreErrors[i] == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Returns 0 when at least one share was deleted and no later step failed, so the caller must read
// the codes in the result to learn which. *ppResult must point to a result object on entry and may
// be replaced.
extern "C" int ORVAShareDelete(char **rgszNames, int n, int fCleanData, OLIBMRESULT **ppResult)
{
    if (rgszNames == nullptr || n < 0 || ppResult == nullptr || *ppResult == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // An empty list succeeds before the result object is initialised again, so it stays as passed.
    if (n == 0) {
        return 0;
    }
    *ppResult = OLIBCMResultInit(*ppResult, static_cast<uint32_t>(n), ORVA_ERR_SHARE_NOT_HANDLED);
    if (*ppResult == nullptr) {
        return -1;
    }
    // Failure is the default, so a jump to End returns -1. The variables are declared before the
    // first goto because C++ does not allow a jump past an initialisation in the same scope.
    int result = -1;
    auto **rgpShares = static_cast<ORVASHARE **>(calloc(static_cast<size_t>(n), sizeof(ORVASHARE *)));
    auto *rgPlaceholders = static_cast<ORVASHARE *>(calloc(static_cast<size_t>(n), sizeof(ORVASHARE)));
    SHARE_DELETE_PLUGIN_DATA *pPlugin = nullptr;
    OLIBSZLIST *pslCmd = nullptr;
    ORVASHAREDB *pShareDb = nullptr;
    bool fLocked = false;
    bool fDumpFailed = false;
    ErrSaved errDump;
    char szSd[kDestFolderSize] = "";
    char szUsb[kDestFolderSize] = "";
    SHARE_DELETE_CTX ctx;
    memset(&ctx, 0, sizeof(ctx));
    uint32_t *rgCoreErrors = nullptr;

    if (rgpShares == nullptr || rgPlaceholders == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        goto End;
    }
    if (LookUp(rgszNames, n, *ppResult, rgpShares, rgPlaceholders) != 0) {
        goto End;
    }
    // Read again after the deletions to see their outcome, and not freed here.
    rgCoreErrors = OLIBCMResultCoreErrorsGet(*ppResult);
    if (rgCoreErrors == nullptr) {
        ORVA_LOG("OLIBCMResultCoreErrorsGet fail");
        goto End;
    }
    pPlugin = static_cast<SHARE_DELETE_PLUGIN_DATA *>(calloc(1, sizeof(SHARE_DELETE_PLUGIN_DATA)));
    if (pPlugin == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        goto End;
    }
    ShareDeletePluginInit(pPlugin, rgszNames, n, fCleanData, rgCoreErrors, rgpShares);
    // A failed PRE action is logged and does not stop the deletion.
    if (ShareDeletePluginAction(ORVA_PLUGIN_ACTION_PRE, pPlugin) != 0) {
        ORVA_LOG("Fail to execute share plugin (PRE)");
    }

    // Built before the exclusive lock is taken, so running out of memory here ends the call with
    // no share deleted.
    pslCmd = OLIBCSzListAlloc(512);
    if (pslCmd == nullptr || OLIBCSzListPush(&pslCmd, "/bin/rm") < 0 || OLIBCSzListPush(&pslCmd, "-rf") < 0 ||
        OLIBCSzListPush(&pslCmd, "--one-file-system") < 0) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        goto End;
    }
    ctx.fNFS = OLIBCINFOIsYes("supportNFS") == 1;
    // ctx receives pointers into szSd and szUsb, so both buffers must live as long as ctx is used.
    if (DestFolderGet(ORVA_USBCOPY_SD, "sdcopy", szSd, &ctx.szSdFolder) != 0 ||
        DestFolderGet(ORVA_USBCOPY_USB, "usbcopy", szUsb, &ctx.szUsbFolder) != 0) {
        goto End;
    }

    // The exclusive lock is held across the deletions, the resets and the dump, which keeps
    // holders of the shared lock from reading a half-finished state.
    if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        ORVA_LOG("Cannot lock smb.conf.");
        const ErrSaved err;
        OLIBCFileUnlock(ORVA_LOCK_SMB);
        err.Restore();
        goto End;
    }
    fLocked = true;
    pShareDb = ORVAShareDBOpen();
    if (pShareDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        ORVA_LOG("Connot open the database.");
        goto End;
    }
    ctx.pShareDb = pShareDb;
    ctx.pMResult = *ppResult;
    // The address is handed over because OLIBCSzListPush takes a pointer to the list pointer;
    // folders added during the loop are then seen through pslCmd.
    ctx.ppslMoved = &pslCmd;
    ctx.cleanData = fCleanData;
    ctx.fMap = access(ORVA_SHARE_MAP, F_OK) == 0;
    // Cleared so that the check after the loop can tell whether a deletion set an error; if none
    // did, ORVA_ERR_SHARE_NOT_EXIST is used.
    OLIBCErrSet(0);

    for (int i = 0; i < n; i++) {
        // Names that failed the look-up already carry their own code and are passed over.
        if (rgCoreErrors[i] != ORVA_ERR_SHARE_NOT_HANDLED) {
            continue;
        }
        if (ShareDeleteOne(&ctx, i, rgpShares[i]) < 0) {
            goto End;
        }
    }
    if (!AnyDeleted(rgCoreErrors, n)) {
        if (OLIBCErrGet() == 0) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
        }
        goto End;
    }
    // The resets look the default share up on a handle of their own.
    if (ctx.fSdDeleted || ctx.fUsbDeleted) {
        ShareDeleteDbFlush(pShareDb);
    }
    if ((ctx.fSdDeleted && DestFolderReset(*ppResult, ORVA_USBCOPY_SD, szSd) != 0) ||
        (ctx.fUsbDeleted && DestFolderReset(*ppResult, ORVA_USBCOPY_USB, szUsb) != 0)) {
        goto End;
    }
    // A failed dump leaves smb.conf as it was while the shares are gone from
    // the cache, whose sync time still matches: the next dump writes
    // smb.conf without them. The deletions stand and the moved folders are
    // removed; the call reports the dump's failure.
    if (ctx.fHandled && ORVAShareDBDump(pShareDb) != 0) {
        fDumpFailed = true;
        // Saved now because the close, the unlock and the start of rm may each set another error.
        errDump = ErrSaved();
    }
    {
        // The error is put back only when both close and unlock succeed; otherwise the newer
        // failure stays.
        const ErrSaved err;
        const bool fCloseFailed = ORVAShareDBClose(pShareDb) != 0;
        // Cleared together with fLocked so that End does not close or unlock a second time.
        pShareDb = nullptr;
        fLocked = false;
        if (OLIBCFileUnlock(ORVA_LOCK_SMB) != 0) {
            ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        } else if (!fCloseFailed) {
            err.Restore();
        }
    }
    // With two moved folders nItem is 5, above 3, and rm starts; with none it stays 3. The lock is
    // already released by then.
    if (pslCmd->nItem > kRmFixedArgs) {
        RemovalStart(*ppResult, pslCmd);
    }
    // A failed dump leaves result at -1 even though shares were deleted.
    if (fDumpFailed) {
        errDump.Restore();
    } else if (OLIBCMResultPluginSuccess(*ppResult) == 1 && AnyDeleted(rgCoreErrors, n)) {
        result = 0;
    }

End:
    // pPlugin exists once PRE has been tried, so POST pairs with it and learns the outcome from
    // result. This comes before the records are freed, since the plugin data was set up with them.
    if (pPlugin != nullptr) {
        const ErrSaved err;
        pPlugin->result = result;
        if (ShareDeletePluginAction(ORVA_PLUGIN_ACTION_POST, pPlugin) != 0) {
            ORVA_LOG("Fail to execute share plugin (POST)");
        }
        ShareDeletePluginExit(pPlugin);
        free(pPlugin);
        err.Restore();
    }
    {
        const ErrSaved err;
        if (pShareDb != nullptr) {
            ORVAShareDBClose(pShareDb);
        }
        if (fLocked) {
            OLIBCFileUnlock(ORVA_LOCK_SMB);
        }
        if (rgpShares != nullptr) {
            for (int i = 0; i < n; i++) {
                // Placeholders lie in one block with borrowed strings, so they are told apart by
                // address and kept from ORVAShareFree.
                if (rgPlaceholders == nullptr || rgpShares[i] != &rgPlaceholders[i]) {
                    ORVAShareFree(rgpShares[i]);
                }
            }
        }
        free(rgpShares);
        free(rgPlaceholders);
        OLIBCSzListFree(pslCmd);
        err.Restore();
    }
    return result;
}
