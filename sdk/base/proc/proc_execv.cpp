#include <stdlib.h>
#include <sys/resource.h>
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
    pid_t pid = fork();
    if (pid == 0) {
        OLIBCProcIStdioToNull();
        execv(szfProg, rgszArgv);
        // The caller sees the signal; a core of this copy tells nothing.
        struct rlimit rl = {0, 0};
        setrlimit(RLIMIT_CORE, &rl);
        abort();
    }
    if (pid > 0) {
        ret = fWait ? OLIBCProcIWait(pid) : 0;
    }
    OLIBCProcIChildWaitEnd(&saOld);
    return ret;
}
