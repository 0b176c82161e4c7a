/*
 * Clearing the handle makes a second close do nothing and lets the next open load again.
 */
#include <dlfcn.h>

#include "nfs_internal.h"

extern "C" void NFSExportLibClose(void)
{
    if (g_hNFSExportLib != nullptr) {
        dlclose(g_hNFSExportLib);
        g_hNFSExportLib = nullptr;
    }
}
