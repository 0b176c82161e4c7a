/*
 * Unloads the library if it is loaded, and sets the close flag either way.
 */
#include <dlfcn.h>

#include "ha_internal.h"

extern "C" void ORVAHADlClose(void)
{
    if (orva::ha::g_pvHandle != nullptr) {
        dlclose(orva::ha::g_pvHandle);
        orva::ha::g_pvHandle = nullptr;
    }
    orva::ha::g_fClose = true;
}
