/*
 * Forks twice and lets the middle process end, so the caller never has to wait for the surviving
 * grandchild. Returns 1 in the caller and 0 in the grandchild, or -1 when the first fork fails.
 */
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcForkNoWaitChild(void)
{
    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid > 0) {
        // The middle child ends at once; reaping it leaves no zombie.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return 1;
    }
    pid_t pidGrandchild = fork();
    if (pidGrandchild < 0) {
        ORVA_LOG("Failed to fork(). errno=[%d/%m]", errno);
        // _exit skips the exit handlers and buffered output copied from the caller, which would
        // otherwise run or be written twice.
        _exit(255);
    }
    if (pidGrandchild > 0) {
        _exit(0);
    }
    sleep(1);
    OLIBCProcIStdioToNull();
    return 0;
}
