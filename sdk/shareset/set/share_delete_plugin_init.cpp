/*
 * Fills the event data and opens its handle; only the array pointers are kept, so the arrays must
 * outlive the actions, which read the codes written to them meanwhile.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "share_delete_internal.h"

int ShareDeletePluginInit(SHARE_DELETE_PLUGIN_DATA *pData, char **rgszNames, int n, int cleanData,
                          uint32_t *rgCoreErrors, ORVASHARE **rgpShares)
{
    ORVA_CHECK_ARG(((void *)0) != pData && ((void *)0) != rgszNames && ((void *)0) != rgCoreErrors &&
                       ((void *)0) != rgpShares && 0 < n,
                   -1);
    // Cleared before the handle opens: result starts at 0 and pluginData holds nothing from
    // earlier use.
    memset(pData, 0, sizeof(*pData));
    pData->rgCoreErrors = rgCoreErrors;
    pData->n = n;
    pData->rgpShares = rgpShares;
    pData->cleanData = cleanData;
    if (ORVAPluginInit(SHARE_DELETE_PLUGIN_MODULE, SHARE_DELETE_PLUGIN_EVENT, &pData->pluginData) != 0) {
        ORVA_LOG("Fail to do plugin init[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        // Closed again: the actions then refuse to run.
        ORVAPluginExit(&pData->pluginData);
        return -1;
    }
    return 0;
}
