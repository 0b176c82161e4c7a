/*
 * Hands the share delete plugins one numbered set of arguments per share and then runs the wanted
 * phase. The arguments are built anew from the caller's arrays on each call, so POST carries the
 * result and the codes as they stand by then. An argument that cannot be set ends the call before
 * the phase runs.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "share_delete_internal.h"

namespace {

int ArgsSet(SHARE_DELETE_PLUGIN_DATA *pData)
{
    PLUGIN_COMMON_DATA *pHandle = &pData->pluginData;
    if (ORVAPluginSetIntArg(pHandle, "NITEMS", pData->n) != 0 ||
        ORVAPluginSetIntArg(pHandle, "CLEAN_DATA", pData->cleanData) != 0) {
        return -1;
    }
    for (int i = 0; i < pData->n; i++) {
        const ORVASHARE *pShare = pData->rgpShares[i];
        if (pShare == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        // The arrays count from 0, the argument names from 1: rgpShares[0] becomes SHARE_NAME_1
        // and its code SHARE_OP_RESULT_1.
        const int k = i + 1;
        char szArg[32];
        char szValue[32];
        snprintf(szArg, sizeof(szArg), "SHARE_NAME_%d", k);
        if (ORVAPluginSetArg(pHandle, szArg, pShare->szName != nullptr ? pShare->szName : "") != 0) {
            return -1;
        }
        snprintf(szArg, sizeof(szArg), "SHARE_PATH_%d", k);
        if (ORVAPluginSetArg(pHandle, szArg, pShare->szPath != nullptr ? pShare->szPath : "") != 0) {
            return -1;
        }
        snprintf(szArg, sizeof(szArg), "SHARE_STATUS_%d", k);
        if (ORVAShareStatusTextGet(pShare->status, szValue, sizeof(szValue)) != 0 ||
            ORVAPluginSetArg(pHandle, szArg, szValue) != 0) {
            return -1;
        }
        snprintf(szArg, sizeof(szArg), "SHARE_OP_RESULT_%d", k);
        // Padded to at least four hex digits, so a code of 0 reads 0x0000.
        snprintf(szValue, sizeof(szValue), "0x%04X", pData->rgCoreErrors[i]);
        if (ORVAPluginSetArg(pHandle, szArg, szValue) != 0) {
            return -1;
        }
    }
    return ORVAPluginSetIntArg(pHandle, "RESULT", pData->result);
}

}  // namespace

int ShareDeletePluginAction(int action, SHARE_DELETE_PLUGIN_DATA *pData)
{
    if (pData == nullptr || pData->pluginData.fInit != 1 || pData->rgpShares == nullptr ||
        pData->rgCoreErrors == nullptr || pData->n <= 0) {
        return -1;
    }
    if (ArgsSet(pData) != 0) {
        return -1;
    }
    return ORVAPluginAction(action, &pData->pluginData);
}
