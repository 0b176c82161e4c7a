/*
 * Starts a program with the caller's environment, session and directory, its standard descriptors
 * on /dev/null. With fWait it returns the exit status, otherwise 0 as soon as the program has
 * started.
 */
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcExecv(const char *szfProg, char *const rgszArgv[], int fWait)
{
    ORVA_CHECK_ARG(((void *)0) != szfProg, -1);
    ORVA_CHECK_ARG(((void *)0) != rgszArgv, -1);

    struct sigaction saOld;
    if (OLIBCProcIChildWaitBegin(&saOld) != 0) {
        return -1;
    }
    int ret = -1;
    pid_t pid = -1;
    const int err = OLIBCProcISpawn(&pid, szfProg, rgszArgv, nullptr, -1, -1, OLIB_PROC_I_ERR_NULL, false);
    if (err == 0) {
        ret = fWait ? OLIBCProcIWait(pid) : 0;
    } else {
        // The spawn hands back its error number as a result, so it is copied to errno for the
        // caller.
        errno = err;
    }
    OLIBCProcIChildWaitEnd(&saOld);
    return ret;
}
