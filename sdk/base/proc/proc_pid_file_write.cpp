#include <stdio.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcPidFileWrite(const char *szPath)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    int fd = OLIBCProcIOpenOutput(szPath);
    if (fd < 0) {
        return -1;
    }
    char szPid[24];
    int cch = snprintf(szPid, sizeof(szPid), "%u\n", static_cast<unsigned>(getpid()));
    // A pid file that lost its number would name no process.
    bool fOk = write(fd, szPid, static_cast<size_t>(cch)) == cch;
    if (close(fd) != 0) {
        fOk = false;
    }
    return fOk ? 0 : -1;
}
