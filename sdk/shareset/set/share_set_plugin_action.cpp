/*
 * Hands a share change to the plugin runner. The old record, when there is one, becomes the
 * ORIGIN_ arguments, the new record and the result become the plain ones, and then the action
 * runs. An argument that cannot be set ends the call before the action starts.
 */
#include "orva/errcheck.h"
#include "shareset_internal.h"

namespace {

// The caller passes the key names, so one routine serves both the old and the new record. A
// failure does not undo arguments already set.
int SetShareArgs(PLUGIN_COMMON_DATA *pHandle, const ORVASHARE *pShare, const char *szStatus, const char *szName,
                 const char *szPath)
{
    char szText[16];
    ORVAShareStatusTextGet(pShare->status, szText, sizeof(szText));
    if (ORVAPluginSetArg(pHandle, szStatus, szText) != 0 || ORVAPluginSetArg(pHandle, szName, pShare->szName) != 0 ||
        ORVAPluginSetArg(pHandle, szPath, pShare->szPath) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace

int ShareSetPluginAction(int action, SHARESETPLUGINDATA *pData)
{
    // Checked before the first argument is set, so a bad record leaves the handle untouched.
    if (pData == nullptr || pData->pNewShare == nullptr || pData->pNewShare->szName == nullptr ||
        pData->pNewShare->szName[0] == '\0' || pData->pNewShare->szPath == nullptr ||
        pData->pNewShare->szPath[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    PLUGIN_COMMON_DATA *pHandle = &pData->common;
    const ORVASHARE *pOld = pData->pOldShare;
    if (pOld != nullptr && pOld->szName != nullptr && pOld->szPath != nullptr &&
        SetShareArgs(pHandle, pOld, "ORIGIN_SHARE_STATUS", "ORIGIN_SHARE_NAME", "ORIGIN_SHARE_PATH") != 0) {
        return -1;
    }
    // ShareSetPluginInit zeroes result, so 0 is sent until the caller stores another value.
    if (SetShareArgs(pHandle, pData->pNewShare, "SHARE_STATUS", "SHARE_NAME", "SHARE_PATH") != 0 ||
        ORVAPluginSetIntArg(pHandle, "RESULT", pData->result) != 0) {
        return -1;
    }
    return ORVAPluginAction(action, pHandle);
}
