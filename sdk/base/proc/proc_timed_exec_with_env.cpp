#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

namespace {

// The self-pipe: the child-exit handler writes a byte to wake the wait.
int g_rgfdSelfPipe[2] = {-1, -1};

constexpr int kMaxArgs = 30;

void ChildExitHandler(int)
{
    int err = errno;
    if (g_rgfdSelfPipe[1] >= 0) {
        ssize_t cb = write(g_rgfdSelfPipe[1], "", 1);
        (void)cb;
    }
    errno = err;
}

void DrainSelfPipe(void)
{
    char rgb[4096];
    while (read(g_rgfdSelfPipe[0], rgb, sizeof(rgb)) > 0) {
    }
}

void CloseSelfPipe(void)
{
    for (int &fd : g_rgfdSelfPipe) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

int64_t NowNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Waits until the child changes state or the deadline has passed; any other
// wake-up (another child's exit, any signal) only waits on. The exit status,
// -1 (signal, failed wait), or -2 when the time ran out with the child
// still running.
int WaitUntil(pid_t pid, int64_t nsDeadline)
{
    for (;;) {
        int status = 0;
        pid_t ret = waitpid(pid, &status, WNOHANG);
        if (ret == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (ret < 0 && errno != EINTR) {
            return -1;
        }
        int64_t nsLeft = nsDeadline - NowNs();
        if (nsLeft <= 0) {
            return -2;
        }
        struct timespec tsLeft = {static_cast<time_t>(nsLeft / 1000000000), static_cast<long>(nsLeft % 1000000000)};
        struct pollfd pfd = {g_rgfdSelfPipe[0], POLLIN, 0};
        if (ppoll(&pfd, 1, &tsLeft, nullptr) > 0) {
            DrainSelfPipe();
        }
    }
}

}  // namespace

extern "C" int OLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    ORVA_CHECK_ARG(0 < ulSecTimeout, -1);
    ORVA_CHECK_ARG(((void *)0) != szfProg, -1);
    ORVA_CHECK_ARG(0 != *szfProg, -1);

    char *rgszArgv[kMaxArgs + 2] = {const_cast<char *>(szfProg)};
    va_list ap;
    va_start(ap, szfProg);
    for (int i = 1; i <= kMaxArgs; i++) {
        rgszArgv[i] = va_arg(ap, char *);
        if (rgszArgv[i] == nullptr) {
            break;
        }
    }
    va_end(ap);

    struct sigaction saOld;
    if (OLIBCProcIChildWaitBegin(&saOld) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    // Both ends close on exec: the program must not keep them.
    if (pipe2(g_rgfdSelfPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_rgfdSelfPipe[0] = g_rgfdSelfPipe[1] = -1;
        OLIBCProcIChildWaitEnd(&saOld);
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    // No SA_RESTART: the wait is to wake up.
    struct sigaction sa = {};
    sa.sa_handler = ChildExitHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGCHLD, &sa, nullptr);

    // Far-off time-outs are capped at about a century rather than wrapped.
    const int64_t nsDeadline =
        NowNs() + static_cast<int64_t>(ulSecTimeout < 3153600000ul ? ulSecTimeout : 3153600000ul) * 1000000000;
    int ret = -1;
    bool fTimedOut = false;
    pid_t pid = -1;
    const int err = OLIBCProcISpawn(&pid, szfProg, rgszArgv, nullptr, -1, -1, OLIB_PROC_I_ERR_NULL, true);
    if (err != 0) {
        pid = -1;
        if (OLIBCProcISpawnUnrun(err)) {
            ret = 255;
        }
    }
    if (pid > 0) {
        ret = WaitUntil(pid, nsDeadline);
        if (ret == -2) {
            fTimedOut = true;
            kill(pid, SIGTERM);
            kill(pid, SIGKILL);
            ORVA_ERR_SET(ORVA_ERR_PROC_TIMEOUT);
            OLIBCProcIWait(pid);
            ret = -1;
        }
    }
    OLIBCProcIChildWaitEnd(&saOld);
    if (ret == -1 && !fTimedOut) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
    }
    CloseSelfPipe();
    return ret;
}
