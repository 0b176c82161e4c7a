#include "orva/errcheck.h"
#include "plugin_internal.h"

extern "C" int ORVAPluginSetArg(PLUGIN_COMMON_DATA *pHandle, const char *szName, const char *szValue)
{
    PLUGIN_ERR_KEEP();
    if (szName == nullptr || szName[0] == '\0' || szValue == nullptr || pHandle == nullptr ||
        pHandle->pshArgs == nullptr) {
        return -1;
    }
    // The hash may move: the handle's reference is updated in place.
    return OLIBCSzHashSetValue(&pHandle->pshArgs, szName, szValue) < 0 ? -1 : 0;
}
