// Child set-up and waiting shared by the functions that start programs.
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/lock.h"
#include "proc_internal.h"

int OLIBCProcIChildWaitBegin(struct sigaction *psaOld)
{
    if (sigaction(SIGCHLD, nullptr, psaOld) != 0) {
        return -1;
    }
    struct sigaction sa = *psaOld;
    sa.sa_flags &= ~SA_NOCLDWAIT;
    if ((sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_IGN) {
        sa.sa_handler = SIG_DFL;
    }
    return sigaction(SIGCHLD, &sa, nullptr);
}

void OLIBCProcIChildWaitEnd(const struct sigaction *psaOld)
{
    sigaction(SIGCHLD, psaOld, nullptr);
}

void OLIBCProcIStdioToNull(void)
{
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0) {
        return;
    }
    for (int i = 0; i <= 2; i++) {
        if (fd != i) {
            dup2(fd, i);
        }
    }
    // When it opened as 0, 1 or 2 it is one of them now.
    if (fd > 2) {
        close(fd);
    }
}

void OLIBCProcIChildSetUp(int fdIn, int fdOut)
{
    // Given descriptors move above 2 first, so that putting one in place
    // cannot overwrite the other.
    if (fdIn >= 0 && fdIn <= 2) {
        fdIn = fcntl(fdIn, F_DUPFD_CLOEXEC, 3);
    }
    if (fdOut >= 0 && fdOut <= 2) {
        fdOut = fcntl(fdOut, F_DUPFD_CLOEXEC, 3);
    }
    int fdNull = open("/dev/null", O_RDWR);
    const int rgfd[3] = {fdIn >= 0 ? fdIn : fdNull, fdOut >= 0 ? fdOut : fdNull, fdNull};
    for (int i = 0; i <= 2; i++) {
        if (rgfd[i] >= 0 && rgfd[i] != i) {
            dup2(rgfd[i], i);
        }
    }
    if (fdNull > 2) {
        close(fdNull);
    }
    OLIBCFileLockCloseAll();
    setsid();
    if (chdir("/") != 0) {
        // The program runs where it was started; nothing better to do here.
    }
}

int OLIBCProcIWait(pid_t pid)
{
    int status = 0;
    pid_t ret;
    while ((ret = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ret != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
