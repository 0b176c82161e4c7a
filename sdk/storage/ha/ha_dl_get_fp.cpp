/*
 * Resolves a symbol through the shared handle, loading the library first if needed.
 */
#include <dlfcn.h>

#include "orva/errcheck.h"
#include "ha_internal.h"

extern "C" int ORVAHADlGetFP(const char *szSymbol, void **ppfn)
{
    ORVA_CHECK_ARG_QUIET(ppfn != nullptr, -1);
    int result = ORVAHADlInit();
    // Otherwise *ppfn keeps the caller's value.
    if (result == 0 && szSymbol != nullptr) {
        dlerror();
        *ppfn = dlsym(orva::ha::g_pvHandle, szSymbol);
        dlerror();
    }
    return result;
}
