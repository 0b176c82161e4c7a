/*
 * Reads a pid from a file and sends that process a signal; signal 0 only tests whether it could be
 * signalled.
 */
#include <signal.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcSignalByPidFile(const char *szPath, int sig)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    ORVA_CHECK_ARG(0 <= sig, -1);
    int pid = OLIBCProcPidFileRead(szPath);
    // Covers a failed read (-1) and a file without a usable pid (0); kill would take either as a
    // group of processes.
    if (pid <= 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    if (kill(pid, sig) != 0) {
        ORVA_ERR_SET(ORVA_ERR_KILL);
        return -1;
    }
    return 0;
}
