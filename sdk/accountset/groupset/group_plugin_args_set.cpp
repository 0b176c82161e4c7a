/*
 * Stores the result and both group names as plugin arguments, stopping at the first that fails; a
 * null old name becomes an empty text.
 */
#include "groupset_internal.h"

int GroupPluginArgsSet(PLUGIN_COMMON_DATA *pHandle, const char *szOldName, const char *szName, int result)
{
    if (ORVAPluginSetIntArg(pHandle, "RESULT", result) != 0 ||
        ORVAPluginSetArg(pHandle, "ORIGIN_GROUP_NAME", szOldName != nullptr ? szOldName : "") != 0 ||
        ORVAPluginSetArg(pHandle, "GROUP_NAME", szName) != 0) {
        return -1;
    }
    return 0;
}
