/*
 * Looks up a symbol in a shared library, opening the library when *ppvHandle is null and handing
 * the new handle back for later calls.
 */
#include <dlfcn.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" void *ORVAVirtualSpaceDlSym(void **ppvHandle, const char *szPath, const char *szSymbol)
{
    if (ppvHandle == nullptr || szSymbol == nullptr || (*ppvHandle == nullptr && szPath == nullptr)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return nullptr;
    }
    void *pvHandle = *ppvHandle;
    const bool fOpened = pvHandle == nullptr;
    if (fOpened) {
        // Kept mapped after the close: functions taken from it stay callable.
        pvHandle = dlopen(szPath, RTLD_LAZY | RTLD_NODELETE);
        if (pvHandle == nullptr) {
            ORVA_LOG("Failed to dlopen [%s], errno=%m.", szPath);
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return nullptr;
        }
    }
    // Clears any earlier error. A symbol's value may itself be null, so the dlerror call after
    // dlsym tells failure, not pv.
    dlerror();
    void *pv = dlsym(pvHandle, szSymbol);
    if (const char *szError = dlerror()) {
        ORVA_LOG("Failed to dlsym, errno=%s.", szError);
        ORVA_ERR_SET(ORVA_ERR_VSPACE_DLSYM);
        // A handle the caller brought along stays open; *ppvHandle is unchanged on failure.
        if (fOpened) {
            dlclose(pvHandle);
        }
        return pv;
    }
    *ppvHandle = pvHandle;
    return pv;
}
