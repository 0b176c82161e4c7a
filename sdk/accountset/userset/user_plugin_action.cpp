/*
 * Refreshes the plugin arguments before each action, so that plugins see the users' present state.
 */
#include "orva/errcheck.h"
#include "userset_internal.h"

int UserPluginAction(int action, USER_PLUGIN_DATA *pData)
{
    if (pData == nullptr || pData->pluginData.fInit != 1) {
        return -1;
    }
    if (UserPluginArgsSet(pData) != 0) {
        return -1;
    }
    return ORVAPluginAction(action, &pData->pluginData);
}
