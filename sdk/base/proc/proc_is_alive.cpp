#include <errno.h>
#include <signal.h>

#include "proc_internal.h"

extern "C" int OLIBCProcIsAlive(pid_t pid)
{
    // 0 and negative values name process groups or every process.
    if (pid <= 0) {
        return 0;
    }
    return (kill(pid, 0) == 0 || errno == EPERM) ? 1 : 0;
}
