/*
 * Tells whether a PPPoE connection is up by comparing the stored pppoe_enable setting with the
 * running adsl-connect processes. The entry point takes the settings lock, lets StatusLocked
 * decide, and unlocks before answering. The answer is 1 when the setting is yes and a process
 * runs, 0 when not, and -1 on failure.
 */
#include <strings.h>

#include "orva/conf.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/proc.h"
#include "service_internal.h"

namespace {

// Under the settings lock for the whole run, the process count and the stop
// of a stray connection included.
int StatusLocked(int fFix)
{
    char szValue[64] = "";
    const int cch = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "pppoe_enable", szValue, sizeof(szValue), 0);
    if (cch < 0) {
        return -1;
    }
    if (cch == 0 || szValue[0] == '\0') {
        return 0;
    }
    // With the setting at yes but no process found, the answer is 0, and a nonzero fFix also
    // writes the setting back to no.
    if (strcasecmp(szValue, "yes") == 0) {
        int32_t rgPids[256];
        const int cConnect = OLIBCProcPs("adsl-connect", rgPids, 256);
        if (cConnect < 0) {
            return -1;
        }
        if (cConnect > 0) {
            return 1;
        }
        if (fFix && OLIBCINFOSetKeyValue("pppoe_enable", "no") != 0) {
            return -1;
        }
        return 0;
    }
    // Here the setting holds something other than yes, so a running adsl-connect is a stray. The
    // result of the stop tool does not change the answer.
    if (OLIBCProcIsProcAlive("adsl-connect") == 1) {
        orva::service::RunTool(ORVA_SERVICE_ADSL_STOP, nullptr);
    }
    return 0;
}

}  // namespace

extern "C" int ORVAServicePPPoEStatusGet(int fFix)
{
    // fFix may rewrite the setting, so it needs the exclusive lock; a plain query shares it.
    const uint32_t uMask = ORVA_LOCK_ORVAINFO | ORVA_LOCK_NB | (fFix ? ORVA_LOCK_EX : ORVA_LOCK_SH);
    if (OLIBCFileLock(uMask, 5) != 0) {
        return -1;
    }
    const int answer = StatusLocked(fFix);
    // A failed unlock replaces even a good answer with -1.
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        return -1;
    }
    return answer;
}
