// The one entry point of shared-folder encryption.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/plugin.h"
#include "share_enc_internal.h"

// Context that carries one lock or unlock through its PRE and POST plugin runs. szName points into
// the caller's argument block, so that block must outlive the context; szPath is a copy of its
// own.
typedef struct {
    PLUGIN_COMMON_DATA handle;
    int32_t result;
    int32_t action;
    char *szName;
    char szPath[4096];
} SHARE_ENC_PLUGIN_CTX;

namespace {

// Prepares the context before either plugin run. The path comes from the caller's record when that
// holds one, otherwise from a lookup by name. A failure here keeps the lock or unlock from being
// tried at all.
int PluginFill(ORVASHAREENCARG *pArg, int action, SHARE_ENC_PLUGIN_CTX *pCtx)
{
    if (pArg == nullptr || pCtx == nullptr || action < 1 || action > 8) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    memset(pCtx, 0, sizeof(*pCtx));
    pCtx->szName = pArg->szName;
    if (pArg->pShare != nullptr && pArg->pShare->szPath != nullptr && pArg->pShare->szPath[0] != '\0') {
        snprintf(pCtx->szPath, sizeof(pCtx->szPath), "%s", pArg->pShare->szPath);
    } else {
        ORVASHARE *pShare = nullptr;
        if (ORVAShareGet(pArg->szName, &pShare) != 0) {
            ORVA_LOG("ORVAShareGet(%s) failed, orvaerr=0x%04X", pArg->szName, OLIBCErrGet());
            return -1;
        }
        snprintf(pCtx->szPath, sizeof(pCtx->szPath), "%s", pShare->szPath);
        // The looked-up record can go at once because its path was copied above.
        ORVAShareFree(pShare);
    }
    pCtx->action = action;
    pCtx->result = 0;
    if (ORVAPluginInit("share", "share_encryption_action", &pCtx->handle) != 0) {
        ORVA_LOG("Fail to do plugin init[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}

// Serves both PRE and POST. A context whose handle was not initialised is turned away first, which
// is how the POST run ends after a failed fill.
int PluginRun(SHARE_ENC_PLUGIN_CTX *pCtx, int pluginAction)
{
    if (!pCtx->handle.fInit) {
        return -1;
    }
    if (pCtx->szName == nullptr || pCtx->szName[0] == '\0' || pCtx->szPath[0] == '\0') {
        return -1;
    }
    // Action 1 is announced as "encrypt" and action 2 as "decrypt". RESULT is still 0 in the PRE
    // run and carries the action's return value in POST.
    if (ORVAPluginSetArg(&pCtx->handle, "SHARE_NAME", pCtx->szName) != 0 ||
        ORVAPluginSetArg(&pCtx->handle, "SHARE_PATH", pCtx->szPath) != 0 ||
        ORVAPluginSetArg(&pCtx->handle, "ENC_ACTION", pCtx->action == 1 ? "encrypt" : "decrypt") != 0 ||
        ORVAPluginSetIntArg(&pCtx->handle, "RESULT", pCtx->result) != 0) {
        return -1;
    }
    return ORVAPluginAction(pluginAction, &pCtx->handle);
}

// Lock and unlock on the caller's record or on one looked up by name.
int LockUnlock(int action, ORVASHAREENCARG *pArg)
{
    // Remembers who owns the record: one fetched here is stored and freed here, the caller's is
    // neither.
    int fLookedUp = 0;
    if (pArg->pShare == nullptr) {
        if (pArg->szName[0] == '\0') {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        if (ORVAShareGet(pArg->szName, &pArg->pShare) != 0) {
            ORVA_LOG("ORVAShareGet(%s) failed, orvaerr=0x%04X", pArg->szName, OLIBCErrGet());
            pArg->pShare = nullptr;
            return -1;
        }
        fLookedUp = 1;
    } else if (action == 2 && pArg->cbKey != 0) {
        // A cbKey of 0 leaves the key size already in the record untouched.
        pArg->pShare->cbEncKey = pArg->cbKey;
    }
    ORVASHARE *pShare = pArg->pShare;
    int rc = action == 1 ? ShareEncLockSteps(pArg) : ShareEncUnlock(pArg);
    // A negative rc is failure. Of the other values, 1 also asks for the record to be stored, so a
    // return of 1 still reaches the caller as 0.
    int ret = rc < 0 ? -1 : 0;
    if (rc == 1 && fLookedUp && ShareEncRecordStore(pShare) != 0) {
        ret = -1;
        if (action == 2) {
            // Stored as locked, it must not stay mounted: no lock by name would
            // ever unmount it again.
            uint32_t err = OLIBCErrGet();
            const char *szFile = OLIBCErrGetFile();
            int line = OLIBCErrGetLine();
            (void)ShareEncLockSteps(pArg);
            // Puts the store's failure back as the reported cause, since locking again may have
            // overwritten the error record.
            OLIBCErrSetEx(err, szFile, line);
        }
    }
    if (fLookedUp) {
        ORVAShareFree(pArg->pShare);
        // Clears the pointer so the caller's block is not left naming a freed record.
        pArg->pShare = nullptr;
    }
    return ret;
}

}  // namespace

int ORVAShareEncryptionAction(int action, ORVASHAREENCARG *pArg)
{
    // Starts from a clean error record, so an older error is not taken for this call's.
    OLIBCErrSet(0);
    if (pArg == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (ShareEncArgCheck(pArg) != 0) {
        return -1;
    }
    SHARE_ENC_PLUGIN_CTX *pCtx = nullptr;
    int fFillFailed = 0;
    if (action == 1 || action == 2) {
        pCtx = static_cast<SHARE_ENC_PLUGIN_CTX *>(calloc(1, sizeof(*pCtx)));
        if (pCtx == nullptr || PluginFill(pArg, action, pCtx) != 0) {
            fFillFailed = 1;
        } else if (PluginRun(pCtx, ORVA_PLUGIN_ACTION_PRE) != 0) {
            // A failed PRE run is only logged; the action still goes ahead.
            ORVA_LOG("Fail to execute share plugin (PRE)");
        }
    }
    // This value stands when the fill failed, so POST and the caller both get -1.
    int ret = -1;
    if (!fFillFailed) {
        switch (action) {
        case 1:
        case 2:
            ret = LockUnlock(action, pArg);
            break;
        case 3:
            ret = ShareEncKeyCreate(pArg);
            break;
        case 4:
            ret = KeyVerify(pArg);
            break;
        case 5:
            ret = ShareEncKeyExport(pArg);
            break;
        case 6:
            ret = ShareEncPathGet(pArg);
            break;
        case 7:
            ret = ShareEncKeyRewrap(pArg);
            break;
        case 8:
            ret = ShareEncKeyRemove(pArg);
            break;
        // Reached by values such as 0 or 9, which skip the plugin setup above.
        default:
            ORVA_LOG("Unknown action: %d", action);
            ORVA_ERR_SET(ORVA_ERR_SHARE_ENC_ACTION);
            ret = -1;
            break;
        }
    }
    if (action == 1 || action == 2) {
        // The plugin calls below may set errors of their own, so the action's error is saved here
        // and restored at the end.
        uint32_t err = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        int line = OLIBCErrGetLine();
        if (pCtx != nullptr) {
            pCtx->result = ret;
            if (PluginRun(pCtx, ORVA_PLUGIN_ACTION_POST) != 0) {
                ORVA_LOG("Fail to execute share plugin (POST)");
            }
            if (ORVAPluginExit(&pCtx->handle) != 0) {
                ORVA_LOG("Fail to do plugin exit[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                         OLIBCErrGetLine());
            }
            free(pCtx);
        } else {
            ORVA_LOG("Fail to execute share plugin (POST)");
        }
        OLIBCErrSetEx(err, szFile, line);
    }
    return ret;
}
