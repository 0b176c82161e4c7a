#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "proc_internal.h"

namespace {

void CloseFd(int &fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

int64_t NowNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Milliseconds for poll until the deadline (-1 without one; 0 when passed).
int PollMs(int64_t nsDeadline)
{
    if (nsDeadline < 0) {
        return -1;
    }
    int64_t nsLeft = nsDeadline - NowNs();
    if (nsLeft <= 0) {
        return 0;
    }
    int64_t msLeft = (nsLeft + 999999) / 1000000;
    return msLeft > 60000 ? 60000 : static_cast<int>(msLeft);
}

bool Expired(int64_t nsDeadline)
{
    return nsDeadline >= 0 && NowNs() >= nsDeadline;
}

// One collected output of the program: its pipe end and the text so far.
struct Sink {
    int fd = -1;
    char *pb = nullptr;
    size_t cb = 0;
    size_t cbAlloc = 0;
    size_t cbMax = 0;  // 0: no cap
};

// Reads what is ready on one sink. 0, or the error code that ends the run.
uint32_t SinkRead(Sink &sink)
{
    if (sink.cbMax > 0 && sink.cb >= sink.cbMax) {
        char rgbDrop[4096];
        ssize_t cb = read(sink.fd, rgbDrop, sizeof(rgbDrop));
        if (cb == 0) {
            CloseFd(sink.fd);
        } else if (cb < 0 && errno != EINTR && errno != EAGAIN) {
            return ORVA_ERR_PROC_EXEC;
        }
        return 0;
    }
    if (sink.cbAlloc - sink.cb < 2) {
        size_t cbNew = sink.cbAlloc == 0 ? 4096 : sink.cbAlloc * 2;
        sink.pb = static_cast<char *>(OLIBCReallocf(sink.pb, cbNew));
        if (sink.pb == nullptr) {
            return ORVA_ERR_OUT_OF_MEMORY;
        }
        sink.cbAlloc = cbNew;
    }
    // One byte always stays free for the terminator.
    size_t cbRead = sink.cbAlloc - sink.cb - 1;
    if (sink.cbMax > 0 && cbRead > sink.cbMax - sink.cb) {
        cbRead = sink.cbMax - sink.cb;
    }
    ssize_t cb = read(sink.fd, sink.pb + sink.cb, cbRead);
    if (cb > 0) {
        sink.cb += static_cast<size_t>(cb);
    } else if (cb == 0) {
        CloseFd(sink.fd);
    } else if (errno != EINTR && errno != EAGAIN) {
        return ORVA_ERR_PROC_EXEC;
    }
    return 0;
}

// Feeds standard input and collects standard output and error at the same
// time, so a program that writes before it has read everything cannot stall
// either side. Output beyond a sink's cap is read and dropped. Closes every
// descriptor. 0, or the error code that ends the run (0x2E00 when the
// deadline, below 0 for none, passes first).
uint32_t Pump(int &fdIn, const char *pbIn, size_t cbIn, Sink (&rgSink)[2], int64_t nsDeadline)
{
    size_t ibIn = 0;
    while (fdIn >= 0 || rgSink[0].fd >= 0 || rgSink[1].fd >= 0) {
        struct pollfd rgpfd[3] = {{fdIn, POLLOUT, 0}, {rgSink[0].fd, POLLIN, 0}, {rgSink[1].fd, POLLIN, 0}};
        if (poll(rgpfd, 3, PollMs(nsDeadline)) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ORVA_ERR_PROC_EXEC;
        }
        // Checked after every wake-up: a program that writes without end
        // must not outlast its time either.
        if (Expired(nsDeadline)) {
            return ORVA_ERR_PROC_TIMEOUT;
        }
        if (fdIn >= 0 && rgpfd[0].revents != 0) {
            ssize_t cb = ibIn < cbIn ? write(fdIn, pbIn + ibIn, cbIn - ibIn) : 0;
            if (cb > 0) {
                ibIn += static_cast<size_t>(cb);
            }
            // All fed, or the program stopped reading (EPIPE): its exit
            // status tells whether that matters.
            if (ibIn == cbIn || (cb < 0 && errno != EINTR && errno != EAGAIN)) {
                CloseFd(fdIn);
            }
        }
        for (int i = 0; i < 2; i++) {
            if (rgSink[i].fd >= 0 && rgpfd[i + 1].revents != 0) {
                const uint32_t code = SinkRead(rgSink[i]);
                if (code != 0) {
                    return code;
                }
            }
        }
    }
    return 0;
}

// Waits for pid until the deadline (below 0: none). The exit status, -1
// (signal, failed wait), or -2 when the time ran out first.
int WaitDeadline(pid_t pid, int64_t nsDeadline)
{
    if (nsDeadline < 0) {
        return OLIBCProcIWait(pid);
    }
    // A process descriptor wakes the wait at the child's end; without one
    // (older kernels) the wait looks again every 10 ms.
    int fdPid = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int ret = -2;
    for (;;) {
        int status = 0;
        pid_t pidDone = waitpid(pid, &status, WNOHANG);
        if (pidDone == pid) {
            ret = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (pidDone < 0 && errno != EINTR) {
            ret = -1;
            break;
        }
        int ms = PollMs(nsDeadline);
        if (ms == 0) {
            break;
        }
        if (fdPid >= 0) {
            struct pollfd pfd = {fdPid, POLLIN, 0};
            poll(&pfd, 1, ms);
        } else {
            struct timespec ts = {0, (ms < 10 ? ms : 10) * 1000000L};
            nanosleep(&ts, nullptr);
        }
    }
    if (fdPid >= 0) {
        close(fdPid);
    }
    return ret;
}

// Sends sig to the program's process group, or to the program alone while
// it has not yet made its own.
void EndGroup(pid_t pid, int sig)
{
    if (kill(-pid, sig) != 0) {
        kill(pid, sig);
    }
}

}  // namespace

extern "C" int OLIBCProcExecIO(const char *szfProg, char *const rgszArgv[], const OLIBPROCIO *pIO)
{
    ORVA_CHECK_ARG(((void *)0) != szfProg, -1);
    ORVA_CHECK_ARG(((void *)0) != rgszArgv, -1);
    const OLIBPROCIO ioNone = OLIBPROCIO_INIT;
    const OLIBPROCIO &io = pIO != nullptr ? *pIO : ioNone;
    ORVA_CHECK_ARG(((void *)0) != io.pvStdin || 0 == io.cbStdin, -1);
    ORVA_CHECK_ARG(OLIB_PROC_STDERR_NULL <= io.iStderr && io.iStderr <= OLIB_PROC_STDERR_CAPTURE, -1);
    ORVA_CHECK_ARG(OLIB_PROC_STDERR_CAPTURE != io.iStderr || ((void *)0) != io.ppszStderr, -1);

    if (io.ppszStdout != nullptr) {
        *io.ppszStdout = nullptr;
    }
    if (io.iStderr == OLIB_PROC_STDERR_CAPTURE) {
        *io.ppszStderr = nullptr;
    }
    if (io.pcbStdout != nullptr) {
        *io.pcbStdout = 0;
    }
    char szFound[PATH_MAX];
    if (strchr(szfProg, '/') == nullptr) {
        int ret = io.szEnvPath != nullptr ? OLIBCProcIPathFindIn(io.szEnvPath, szfProg, szFound, sizeof(szFound))
                                          : OLIBCProcIPathFind(szfProg, szFound, sizeof(szFound));
        if (ret != 0) {
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
            return -1;
        }
        szfProg = szFound;
    }
    // Descriptors of this call: the parent's pipe ends (feed, the two
    // sinks), the child's (in, out, error) and the output file; the caller's
    // are never closed.
    Sink rgSink[2];
    int fdFeed = -1, fdPipeIn = -1, fdPipeOut = -1, fdPipeErr = -1, fdFile = -1;
    auto closeAll = orva::ScopeExit([&] {
        for (int *pfd : {&fdFeed, &rgSink[0].fd, &rgSink[1].fd, &fdPipeIn, &fdPipeOut, &fdPipeErr, &fdFile}) {
            CloseFd(*pfd);
        }
        free(rgSink[0].pb);
        free(rgSink[1].pb);
    });
    int rgfdPipe[2];
    int fdChildIn = io.fdStdin;
    if (io.pvStdin != nullptr) {
        if (pipe2(rgfdPipe, O_CLOEXEC) != 0) {
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
            return -1;
        }
        fdChildIn = fdPipeIn = rgfdPipe[0];
        fdFeed = rgfdPipe[1];
    }
    int fdChildOut = io.fdStdout;
    if (io.ppszStdout != nullptr) {
        if (pipe2(rgfdPipe, O_CLOEXEC) != 0) {
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
            return -1;
        }
        rgSink[0].fd = rgfdPipe[0];
        rgSink[0].cbMax = io.cbStdoutMax;
        fdChildOut = fdPipeOut = rgfdPipe[1];
    } else if (io.szStdoutFile != nullptr) {
        fdChildOut = fdFile = OLIBCProcIOpenOutput(io.szStdoutFile);
        if (fdFile < 0) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
    }

    if (io.iStderr == OLIB_PROC_STDERR_CAPTURE) {
        if (pipe2(rgfdPipe, O_CLOEXEC) != 0) {
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
            return -1;
        }
        rgSink[1].fd = rgfdPipe[0];
        rgSink[1].cbMax = io.cbStdoutMax;
        fdPipeErr = rgfdPipe[1];
    }

    char *szEnv = nullptr;
    auto freeEnv = orva::ScopeExit([&] { free(szEnv); });
    if (io.szEnvPath != nullptr && asprintf(&szEnv, "PATH=%s", io.szEnvPath) < 0) {
        szEnv = nullptr;
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char *rgszEnv[] = {szEnv, nullptr};
    // Far-off time-outs are capped at about a century rather than wrapped.
    const int64_t nsDeadline =
        io.ulSecTimeout == 0
            ? -1
            : NowNs() + static_cast<int64_t>(io.ulSecTimeout < 3153600000ul ? io.ulSecTimeout : 3153600000ul) *
                            1000000000;

    struct sigaction saOld;
    if (OLIBCProcIChildWaitBegin(&saOld) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    pid_t pid = -1;
    const int fdChildErr = io.iStderr == OLIB_PROC_STDERR_JOIN ? OLIB_PROC_I_ERR_JOIN
                           : fdPipeErr >= 0                    ? fdPipeErr
                                                               : OLIB_PROC_I_ERR_NULL;
    const int err =
        OLIBCProcISpawn(&pid, szfProg, rgszArgv, szEnv != nullptr ? rgszEnv : nullptr, fdChildIn, fdChildOut,
                        fdChildErr, true);
    if (err != 0) {
        OLIBCProcIChildWaitEnd(&saOld);
        if (!OLIBCProcISpawnUnrun(err)) {
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
            return -1;
        }
    }
    // Only the child keeps its pipe ends, so that end of input and end of
    // output follow it.
    CloseFd(fdPipeIn);
    CloseFd(fdPipeOut);
    CloseFd(fdPipeErr);

    uint32_t code = 0;
    if (err == 0 && (fdFeed >= 0 || rgSink[0].fd >= 0 || rgSink[1].fd >= 0)) {
        // A program that stops reading must not end this process.
        struct sigaction saPipeOld;
        struct sigaction saIgnore = {};
        saIgnore.sa_handler = SIG_IGN;
        sigemptyset(&saIgnore.sa_mask);
        sigaction(SIGPIPE, &saIgnore, &saPipeOld);
        if (fdFeed >= 0) {
            fcntl(fdFeed, F_SETFL, fcntl(fdFeed, F_GETFL) | O_NONBLOCK);
        }
        code = Pump(fdFeed, static_cast<const char *>(io.pvStdin), io.cbStdin, rgSink, nsDeadline);
        // On a failure the program sees its pipes closed and ends.
        CloseFd(fdFeed);
        CloseFd(rgSink[0].fd);
        CloseFd(rgSink[1].fd);
        sigaction(SIGPIPE, &saPipeOld, nullptr);
    }
    // A program that could not be executed ends as one that exits with 255.
    int ret = err != 0 ? 255 : code == ORVA_ERR_PROC_TIMEOUT ? -2 : WaitDeadline(pid, nsDeadline);
    if (ret == -2) {
        // Out of time: stopped the way the timed run stops a program, with
        // whatever it started in its group (it leads a session of its own)
        // and may have left holding its output, and reaped so that no zombie
        // is left.
        EndGroup(pid, SIGTERM);
        EndGroup(pid, SIGKILL);
        OLIBCProcIWait(pid);
        code = ORVA_ERR_PROC_TIMEOUT;
        ret = -1;
    }
    if (err == 0) {
        OLIBCProcIChildWaitEnd(&saOld);
    }
    if (fdFile >= 0) {
        int fd = fdFile;
        fdFile = -1;
        if (close(fd) != 0 && code == 0) {
            code = ORVA_ERR_PROC_EXEC;
        }
    }
    if (ret == -1 && code == 0) {
        code = ORVA_ERR_PROC_EXEC;
    }
    // A program that printed nothing still gives an empty text.
    const bool rgfWanted[2] = {io.ppszStdout != nullptr, io.iStderr == OLIB_PROC_STDERR_CAPTURE};
    for (int i = 0; i < 2 && code == 0; i++) {
        if (rgfWanted[i] && rgSink[i].pb == nullptr) {
            rgSink[i].pb = static_cast<char *>(malloc(1));
            if (rgSink[i].pb == nullptr) {
                code = ORVA_ERR_OUT_OF_MEMORY;
            }
        }
    }
    if (code != 0) {
        ORVA_ERR_SET(code);
        return -1;
    }
    if (io.ppszStdout != nullptr) {
        rgSink[0].pb[rgSink[0].cb] = '\0';
        *io.ppszStdout = rgSink[0].pb;
        rgSink[0].pb = nullptr;
        if (io.pcbStdout != nullptr) {
            *io.pcbStdout = rgSink[0].cb;
        }
    }
    if (io.iStderr == OLIB_PROC_STDERR_CAPTURE) {
        rgSink[1].pb[rgSink[1].cb] = '\0';
        *io.ppszStderr = rgSink[1].pb;
        rgSink[1].pb = nullptr;
    }
    return ret;
}
