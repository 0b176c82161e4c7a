/*
 * Prepares a plugin handle for one event: finds the module's interface version, then lists the
 * plugins from two directories that pass the version handshake. On failure, whatever was allocated
 * stays in the handle for ORVAPluginExit to free.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "plugin_internal.h"

namespace {

int Init(const char *szModule, const char *szEvent, PLUGIN_COMMON_DATA *pHandle)
{
    ORVA_CHECK_ARG_QUIET(pHandle != nullptr, -1);
    // Cleared before the other checks, so a failed call leaves no stale pointers. A handle that
    // still owns a list and hash must go through ORVAPluginExit first, or both leak.
    memset(pHandle, 0, sizeof(*pHandle));
    ORVA_CHECK_ARG_QUIET(szModule != nullptr && szEvent != nullptr, -1);
    pHandle->pslPlugins = OLIBCSzListAlloc(1024);
    pHandle->pshArgs = OLIBCSzHashAlloc(1024);
    if (pHandle->pslPlugins == nullptr || pHandle->pshArgs == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    const orva::PluginModule *pModule = orva::g_rgPluginModules;
    while (pModule->szModule != nullptr && strcmp(pModule->szModule, szModule) != 0) {
        pModule++;
    }
    ORVA_CHECK_ARG_QUIET(pModule->szModule != nullptr, -1);
    // The list is run in order, so plugins under /usr/libexec come before those under
    // /usr/local/libexec.
    for (const char *szFormat : {"/usr/libexec/%s", "/usr/local/libexec/%s"}) {
        char szDir[4096];
        int cch = snprintf(szDir, sizeof(szDir), szFormat, szEvent);
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szDir)) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            return -1;
        }
        if (orva::PluginScanDir(szDir, pModule->major, pModule->minor, &pHandle->pslPlugins) != 0) {
            return -1;
        }
    }
    // Set last: ORVAPluginAction returns 0 without running anything while this is 0.
    pHandle->fInit = 1;
    return 0;
}

}  // namespace

extern "C" int ORVAPluginInit(const char *szModule, const char *szEvent, PLUGIN_COMMON_DATA *pHandle)
{
    PLUGIN_ERR_KEEP();
    if (Init(szModule, szEvent, pHandle) != 0) {
        ORVA_LOG("Plugin init Failed (module %s envent %s) [0x%04X %s:%d]", szModule != nullptr ? szModule : "(null)",
                 szEvent != nullptr ? szEvent : "(null)", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
