/*
 * Applies one action to a set of services under the service manager lock, with plugins run before
 * and after when the caller passes a context. The context's change flags are turned into further
 * service bits, and the combined mask is run through the control table. PRE plugins run while the
 * lock is held, POST plugins after its release. The result is the OR of what the rows returned, or
 * -1 when the arguments, the lock or the plugin setup fail.
 */
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/lock.h"
#include "orva/plugin.h"
#include "service_control_internal.h"

namespace {

constexpr uint32_t kLockMask = ORVA_LOCK_SRVMGR | ORVA_LOCK_EX | ORVA_LOCK_NB;
constexpr int kLockSeconds = 5;

// The services a change of the address, the host name or the MTU touches.
constexpr uint32_t kIpServices = 0x00160005;
// In the control table these are AFP 0x1, SMB 0x4 and Avahi 0x20000. The address mask holds the
// same three plus the relay daemon 0x40000 and the iSCSI target 0x100000.
constexpr uint32_t kHostnameServices = 0x00020005;
// Of the table's rows this leaves out the media server, "0x800", surveillance, both LDAP rows and
// the system web server.
constexpr uint32_t kMtuServices = 0x7C7FD7FD;

// The masks are joined, so a change of both address and host name gives 0x00160005 | 0x00020005 =
// 0x00160005.
uint32_t ChangeServices(uint32_t uFlags)
{
    return ((uFlags & ORVA_SRV_CHANGE_IP) != 0 ? kIpServices : 0) |
           ((uFlags & ORVA_SRV_CHANGE_HOSTNAME) != 0 ? kHostnameServices : 0) |
           ((uFlags & ORVA_SRV_CHANGE_MTU) != 0 ? kMtuServices : 0);
}

// A null pointer must not reach the "%s" of the log calls.
const char *ErrFile()
{
    const char *szFile = OLIBCErrGetFile();
    return szFile != nullptr ? szFile : "(null)";
}

// Stops at the first argument that cannot be set. RESULT is 0 here because the work has not run
// yet; the real value is set before POST.
bool SetPreArgs(SERVICE_PLUGIN_DATA *pData)
{
    PLUGIN_COMMON_DATA *pHandle = &pData->common;
    const uint32_t uFlags = pData->uChangeFlags;
    return ORVAPluginSetIntArg(pHandle, "SERVICE_IP_CHANGE", (uFlags & ORVA_SRV_CHANGE_IP) != 0 ? 1 : 0) == 0 &&
           ORVAPluginSetIntArg(pHandle, "SERVICE_HOSTNAME_CHANGE", (uFlags & ORVA_SRV_CHANGE_HOSTNAME) != 0 ? 1 : 0) ==
               0 &&
           ORVAPluginSetIntArg(pHandle, "SERVICE_MTU_CHANGE", (uFlags & ORVA_SRV_CHANGE_MTU) != 0 ? 1 : 0) == 0 &&
           ORVAPluginSetIntArg(pHandle, "SERVICE_DAEMON_ACTION", static_cast<int32_t>(pData->uDaemonAction)) == 0 &&
           ORVAPluginSetIntArg(pHandle, "RESULT", 0) == 0;
}

uint32_t RunTable(uint32_t uServices, uint32_t uAction)
{
    using namespace orva::service;
    uint32_t uResult = 0;
    // An action without a word runs no row and yields 0, the same as a run in which no row
    // reported a bit.
    if (ActionWord(uAction) == nullptr) {
        return 0;
    }
    // Taken from the whole mask before the loop, so a row set aside for the volume work is skipped
    // wherever the two stand in the table.
    const bool fVolume = (uServices & ORVA_SRV_VOLUME) != 0;
    for (size_t i = 0; i < g_cServiceControlTable; ++i) {
        const ControlRow &row = g_rgServiceControlTable[i];
        if ((uServices & row.uBit) == 0 || (row.fAsideForVolume && fVolume)) {
            continue;
        }
        uResult |= row.pfnWork(row, uAction);
    }
    return uResult;
}

}  // namespace

extern "C" int OLIBNetService(uint32_t uServices, uint32_t uAction, SERVICE_PLUGIN_DATA *pContext)
{
    // An empty mask is accepted if the context has change flags, since those may add services
    // below.
    if (uServices == 0 && (pContext == nullptr || pContext->uChangeFlags == 0)) {
        syslog(LOG_ERR, "%s(%d):  bad parameter", __func__, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (OLIBCFileLock(kLockMask, kLockSeconds) != 0) {
        syslog(LOG_ERR, "%s(%d): lock failed", __func__, __LINE__);
        return -1;
    }

    SERVICE_PLUGIN_DATA data;
    memset(&data, 0, sizeof(data));
    int result = 0;
    bool fWork = true;
    if (pContext != nullptr) {
        if (ORVAPluginInit("service", "service", &data.common) != 0) {
            ORVA_LOG("Fail to do plugin init[0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
            result = -1;
            // Only the table run is skipped; the unlock and the POST block below still happen,
            // with -1 as the result.
            fWork = false;
        } else {
            data.uChangeFlags = pContext->uChangeFlags;
            data.uDaemonAction = uAction;
            data.uResult = 0;
            // A failing PRE plugin is logged and does not hold back the services.
            if (!SetPreArgs(&data) || ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &data.common) != 0) {
                ORVA_LOG("Fail to execute service plugin (PRE)");
            }
            uServices |= ChangeServices(data.uChangeFlags);
        }
    }
    if (fWork) {
        result = static_cast<int>(RunTable(uServices, uAction));
    }
    OLIBCFileUnlock(ORVA_LOCK_SRVMGR);

    if (pContext != nullptr) {
        // The caller learns the work's failure, not the plugins'.
        const uint32_t code = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        const int line = OLIBCErrGetLine();
        data.uResult = static_cast<uint32_t>(result);
        if (ORVAPluginSetIntArg(&data.common, "RESULT", result) != 0 ||
            ORVAPluginAction(ORVA_PLUGIN_ACTION_POST, &data.common) != 0) {
            ORVA_LOG("Fail to execute service plugin (POST)");
        }
        if (ORVAPluginExit(&data.common) != 0) {
            ORVA_LOG("Fail to do plugin exit[0x%04X %s:%d]", OLIBCErrGet(), ErrFile(), OLIBCErrGetLine());
        }
        // The plugin calls above may have changed the error state, so the values saved before them
        // are put back.
        OLIBCErrSetEx(code, szFile, line);
    }
    return result;
}
