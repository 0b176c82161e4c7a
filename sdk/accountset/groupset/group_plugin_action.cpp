/*
 * Fills the plugin arguments for one group event and then runs the given action; when an argument
 * cannot be set, the plugins are not run.
 */
#include "orva/errcheck.h"
#include "groupset_internal.h"

int GroupPluginAction(int action, PLUGIN_COMMON_DATA *pHandle, const char *szOldName, const char *szName,
                      int result)
{
    PLUGIN_COMMON_DATA *pstPluginCommonData = pHandle;
    const char *szGrpName = szName;
    ORVA_CHECK_ARG(((void *)0) != pstPluginCommonData, -1);
    ORVA_CHECK_ARG(NULL != szGrpName, -1);
    if (GroupPluginArgsSet(pHandle, szOldName, szName, result) != 0) {
        return -1;
    }
    return ORVAPluginAction(action, pHandle);
}
