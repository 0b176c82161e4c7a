/*
 * Sends a signal to the process named in the pid file; having no pid counts as success.
 */
#include <signal.h>

#include "orva/power.h"
#include "orva/proc.h"

extern "C" int ORVAEnvDaemonSignal(int sig)
{
    int pid = OLIBCProcPidFileRead("/var/run/envmond.pid");
    // Zero or a negative number would make kill address process groups.
    if (pid <= 0) {
        return 0;
    }
    return kill(pid, sig) == 0 ? 0 : -1;
}
