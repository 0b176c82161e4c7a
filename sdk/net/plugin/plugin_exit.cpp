/*
 * Frees a handle's plugin list and argument hash, then zeroes it, so later argument setters return
 * -1 and an action runs nothing.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "plugin_internal.h"

extern "C" int ORVAPluginExit(PLUGIN_COMMON_DATA *pHandle)
{
    PLUGIN_ERR_KEEP();
    if (pHandle == nullptr) {
        return -1;
    }
    OLIBCSzListFree(pHandle->pslPlugins);
    OLIBCSzHashFree(pHandle->pshArgs);
    memset(pHandle, 0, sizeof(*pHandle));
    return 0;
}
