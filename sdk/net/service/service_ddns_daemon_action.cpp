/*
 * Starts, stops or reloads the DDNS daemon through its script or a SIGHUP. Start and restart both
 * run the script with "restart". The result is 1 when done, 0 when there was no running daemon to
 * stop or reload, and -1 on failure.
 */
#include <signal.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "service_internal.h"

extern "C" int ORVAServiceDDNSDaemonAction(int action)
{
    int ret;
    switch (action) {
    case ORVA_DDNS_ACTION_START:
    case ORVA_DDNS_ACTION_RESTART:
        ret = orva::service::RunTool(ORVA_SERVICE_DDNS_SCRIPT, "restart");
        break;
    case ORVA_DDNS_ACTION_STOP:
    case ORVA_DDNS_ACTION_RELOAD:
        // Any answer but 1 ends the call here, before a script or signal is tried.
        if (OLIBCProcIsRunning(ORVA_SERVICE_DDNS_DAEMON) != 1) {
            return 0;
        }
        if (action == ORVA_DDNS_ACTION_STOP) {
            ret = orva::service::RunTool(ORVA_SERVICE_DDNS_SCRIPT, "stop");
            break;
        }
        // The heartbeat daemon reports the address too; its failure does not
        // keep the DDNS daemon from reloading.
        if (int hb = OLIBCProcSignalByPidFile(ORVA_SERVICE_HEARTBEAT_PID, SIGHUP); hb != 0) {
            ORVA_LOG("failed to [%s], ret=%d", "kill -HUP " ORVA_SERVICE_HEARTBEAT_PID, hb);
        }
        // This result alone decides whether the reload succeeded.
        ret = OLIBCProcSignalByPidFile(ORVA_SERVICE_DDNS_PID, SIGHUP);
        break;
    default:
        return 1;
    }
    if (ret != 0) {
        syslog(LOG_ERR, "%s(%d) : Failed to do action %d on DDNS daemon, return value=%d", ORVA_SRC, __LINE__, action,
               ret);
        return -1;
    }
    return 1;
}
