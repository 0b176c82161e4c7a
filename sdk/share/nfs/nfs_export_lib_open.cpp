/*
 * Loads the export-table library on demand and hands out three of its functions. The handle is
 * shared by the whole process and has no count of users: a later open reuses it, and one
 * NFSExportLibClose ends it for all, after which pointers handed out earlier must not be called.
 */
#include <dlfcn.h>

#include "nfs_internal.h"
#include "orva/errcheck.h"

void *g_hNFSExportLib = nullptr;

namespace {

// dlsym may rightly give null for a symbol that exists; only dlerror tells.
bool Lookup(const char *szName, void **ppfn)
{
    // Drops any older error, so that the call after dlsym reports this look-up alone.
    dlerror();
    *ppfn = dlsym(g_hNFSExportLib, szName);
    const char *szErr = dlerror();
    if (szErr != nullptr) {
        ORVA_LOG("dlsym failed. error=(%s)\n", szErr);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int NFSExportLibOpen(ORVANFSSETEXPORTENT *pfnSet, ORVANFSGETEXPORTENT *pfnGet, ORVANFSENDEXPORTENT *pfnEnd)
{
    ORVA_CHECK_ARG(pfnSet != nullptr && pfnGet != nullptr && pfnEnd != nullptr, -1);
    if (g_hNFSExportLib == nullptr) {
        g_hNFSExportLib = dlopen(ORVA_NFS_EXPORT_LIB, RTLD_LAZY);
        if (g_hNFSExportLib == nullptr) {
            const char *szErr = dlerror();
            ORVA_LOG("dlopen failed. error = (%s)\n", szErr != nullptr ? szErr : "");
            return -1;
        }
    }
    void *pSet = nullptr;
    void *pGet = nullptr;
    void *pEnd = nullptr;
    // The caller's pointers are set only once all three are found. A failure also closes a library
    // that an earlier call had opened.
    if (!Lookup("setexportent", &pSet) || !Lookup("getexportent", &pGet) || !Lookup("endexportent", &pEnd) ||
        pSet == nullptr || pGet == nullptr || pEnd == nullptr) {
        NFSExportLibClose();
        return -1;
    }
    *pfnSet = reinterpret_cast<ORVANFSSETEXPORTENT>(pSet);
    *pfnGet = reinterpret_cast<ORVANFSGETEXPORTENT>(pGet);
    *pfnEnd = reinterpret_cast<ORVANFSENDEXPORTENT>(pEnd);
    return 0;
}
