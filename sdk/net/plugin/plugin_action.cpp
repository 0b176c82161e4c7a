#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "plugin_internal.h"

namespace {

// Seconds each plugin is given per action.
constexpr unsigned long kPluginSec = 2;

// In the child: the plugins' environment, then every plugin in turn. Never
// returns.
[[noreturn]] void RunPlugins(int action, const PLUGIN_COMMON_DATA *pHandle)
{
    // Nothing of the caller's environment reaches a plugin.
    if (clearenv() != 0 || setenv("PATH", ORVA_PLUGIN_PATH, 1) != 0) {
        _exit(1);
    }
    const OLIBSZHASH *pshArgs = pHandle->pshArgs;
    for (int i = 0; pshArgs != nullptr && i < pshArgs->nBuckets; i++) {
        const OLIBSZHASHSLOT &slot = pshArgs->slot[i];
        // A name that cannot be a variable (it holds "=") fails here.
        if (slot.szKey != nullptr && setenv(slot.szKey, slot.szValue, 1) != 0) {
            _exit(1);
        }
    }
    const char *szAction = action == ORVA_PLUGIN_ACTION_PRE ? "--pre" : "--post";
    for (int i = 0; i < pHandle->pslPlugins->nItem; i++) {
        const char *szPlugin = pHandle->pslPlugins->item[i];
        // A plugin's own exit status is its business; only one that could not
        // be run to its end is reported.
        if (OLIBCProcTimedExecWithEnv(kPluginSec, szPlugin, szAction, nullptr) < 0) {
            ORVA_LOG("Fail to execute service plugin script (%s %d) [0x%04X %s:%d]", szPlugin, action, OLIBCErrGet(),
                     OLIBCErrGetFile(), OLIBCErrGetLine());
        }
    }
    _exit(0);
}

int Action(int action, PLUGIN_COMMON_DATA *pHandle)
{
    ORVA_CHECK_ARG_QUIET(pHandle != nullptr, -1);
    ORVA_CHECK_ARG_QUIET(action == ORVA_PLUGIN_ACTION_PRE || action == ORVA_PLUGIN_ACTION_POST, -1);
    if (pHandle->fInit == 0 || pHandle->pslPlugins == nullptr) {
        return 0;
    }
    pid_t pid = OLIBCProcForkCloseIO();
    if (pid < 0) {
        ORVA_ERR_SET(ORVA_ERR_PLUGIN_FORK);
        return -1;
    }
    if (pid == 0) {
        RunPlugins(action, pHandle);
    }
    int status = 0;
    pid_t pidDone;
    while ((pidDone = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (pidDone != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PLUGIN_ACTION);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAPluginAction(int action, PLUGIN_COMMON_DATA *pHandle)
{
    PLUGIN_ERR_KEEP();
    if (Action(action, pHandle) != 0) {
        ORVA_LOG("Plugin action Failed [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
