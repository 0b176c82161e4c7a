/*
 * Stores an integer argument as decimal text through ORVAPluginSetArg, after refusing an empty
 * name or a handle without an argument hash.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "plugin_internal.h"

extern "C" int ORVAPluginSetIntArg(PLUGIN_COMMON_DATA *pHandle, const char *szName, int32_t value)
{
    PLUGIN_ERR_KEEP();
    if (szName == nullptr || szName[0] == '\0' || pHandle == nullptr || pHandle->pshArgs == nullptr) {
        return -1;
    }
    char szValue[1024];
    snprintf(szValue, sizeof(szValue), "%d", value);
    return ORVAPluginSetArg(pHandle, szName, szValue);
}
