/*
 * Loads the library into the shared handle and runs its initialiser; a failure after loading
 * unloads it again.
 */
#include <dlfcn.h>

#include "orva/errcheck.h"
#include "ha_internal.h"

using orva::ha::g_fClose;
using orva::ha::g_pvHandle;

extern "C" int ORVAHADlInit(void)
{
    if (g_pvHandle != nullptr) {
        return 0;
    }
    if (ORVAHAIsRunning() == 0) {
        // FunctionGet does not test for -2; its null check catches this case.
        return -2;
    }
    g_pvHandle = dlopen(ORVA_HA_LIB, RTLD_LAZY);
    if (g_pvHandle == nullptr) {
        ORVA_LOG("Failed to dlopen.\n");
        return -1;
    }
    // With the flag clear, CallDl leaves the library loaded for later calls.
    g_fClose = false;
    // Drops any stale error, so that the check below reports only this lookup.
    dlerror();
    auto pfnInit = reinterpret_cast<PFN_HAEnvPathInit>(dlsym(g_pvHandle, "HAEnvPathInit"));
    int result = 0;
    if (const char *szError = dlerror()) {
        ORVA_LOG("Failed to dlsym: %s\n", szError);
        result = -1;
    } else if (pfnInit == nullptr) {
        ORVA_LOG("null function pointer.\n");
        result = -1;
    } else if (pfnInit() == -1) {
        ORVA_LOG("Failed to HAEnvPathInit.\n");
        result = -1;
    }
    if (result != 0) {
        // An open handle would make every later call skip the initialiser.
        ORVAHADlClose();
    }
    return result;
}
