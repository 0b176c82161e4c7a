/*
 * Closes the plugin handle opened by the init; a failure is logged with its error record and
 * returned.
 */
#include "orva/errcheck.h"
#include "share_delete_internal.h"

int ShareDeletePluginExit(SHARE_DELETE_PLUGIN_DATA *pData)
{
    if (pData == nullptr) {
        return -1;
    }
    if (ORVAPluginExit(&pData->pluginData) != 0) {
        ORVA_LOG("Fail to do plugin exit[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
