/*
 * Passes an array to the plugins as numbered variables: {"a", null, "c"} under the name X gives
 * X_NUM=3, X_1=a and X_3=c. A failure part-way leaves the variables set so far in the hash.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "plugin_internal.h"

extern "C" int ORVAPluginSetArrayArg(PLUGIN_COMMON_DATA *pHandle, const char *szName, const char *const rgszValues[],
                                     int cValues)
{
    PLUGIN_ERR_KEEP();
    if (szName == nullptr || szName[0] == '\0' || rgszValues == nullptr || cValues < 0 || pHandle == nullptr ||
        pHandle->pshArgs == nullptr) {
        return -1;
    }
    // A name cut short would give the plugins a different variable.
    char szItem[1024];
    int cch = snprintf(szItem, sizeof(szItem), "%s_NUM", szName);
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szItem) || ORVAPluginSetIntArg(pHandle, szItem, cValues) != 0) {
        return -1;
    }
    for (int i = 1; i <= cValues; i++) {
        // A null entry leaves a gap: its number stays unset, yet _NUM still counts it, so plugins
        // must expect missing items.
        if (rgszValues[i - 1] == nullptr) {
            continue;
        }
        cch = snprintf(szItem, sizeof(szItem), "%s_%d", szName, i);
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szItem) ||
            ORVAPluginSetArg(pHandle, szItem, rgszValues[i - 1]) != 0) {
            return -1;
        }
    }
    return 0;
}
