/*
 * Forks and returns in both processes as fork() does, the child having its standard descriptors on
 * /dev/null.
 */
#include <unistd.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" pid_t OLIBCProcForkCloseIO(void)
{
    pid_t pid = fork();
    if (pid < 0) {
        ORVA_LOG("fork error, errno=%m");
        return -1;
    }
    if (pid == 0) {
        OLIBCProcIStdioToNull();
    }
    return pid;
}
