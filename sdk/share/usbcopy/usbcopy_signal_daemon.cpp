/*
 * Sends one of the two room signals to the process named in the daemon's pid file; -1 when no
 * signal was sent.
 */
#include <signal.h>

#include "orva/conf.h"
#include "orva/file.h"
#include "orva/proc.h"
#include "usbcopy_internal.h"

extern "C" int USBCopySignalDaemon(int sig)
{
    // Only appliances with a copy button run a daemon that listens.
    if (!OLIBCFileCheckKeyValue(ORVA_INFO_CONF_DEFAULTS, "sdcopy", "yes", 0) &&
        !OLIBCFileCheckKeyValue(ORVA_INFO_CONF_DEFAULTS, "usbcopy", "yes", 0)) {
        return -1;
    }
    if (sig != ORVA_USBCOPY_SIG_ROOM && sig != ORVA_USBCOPY_SIG_NO_ROOM) {
        return -1;
    }
    const int pid = OLIBCProcPidFileRead(USBCOPY_DAEMON_PID);
    // kill takes 0 or a negative pid as a process group or more, not one process.
    if (pid < 1) {
        return -1;
    }
    return kill(pid, sig) == 0 ? 0 : -1;
}
