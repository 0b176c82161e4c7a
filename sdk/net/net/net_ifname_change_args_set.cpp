/*
 * Describes an interface-name change to a plugin through the arguments ORIGIN_IFNAME, IFNAME and
 * RESULT, set in that order. The first failure ends the sequence with -1, so earlier arguments may
 * already be set.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetIfnameChangeArgsSet(PLUGIN_COMMON_DATA *pCtx, const char *const rgszOrigin[], int nOrigin,
                                          const char *const rgszNew[], int nNew, int result)
{
    if (pCtx == nullptr || rgszOrigin == nullptr || rgszNew == nullptr) {
        return -1;
    }
    if (ORVAPluginSetArrayArg(pCtx, "ORIGIN_IFNAME", rgszOrigin, nOrigin) != 0 ||
        ORVAPluginSetArrayArg(pCtx, "IFNAME", rgszNew, nNew) != 0 ||
        ORVAPluginSetIntArg(pCtx, "RESULT", result) != 0) {
        return -1;
    }
    return 0;
}
