/*
 * Ends the plugin handle and frees the expire states; the names, records and error codes stay with
 * the caller.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "userset_internal.h"

void UserPluginExit(USER_PLUGIN_DATA *pData)
{
    if (pData == nullptr) {
        return;
    }
    if (ORVAPluginExit(&pData->pluginData) != 0) {
        ORVA_LOG("Fail to do plugin exit[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
    }
    free(pData->rgszExpireStates);
    pData->rgszExpireStates = nullptr;
}
