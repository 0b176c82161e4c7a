#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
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

// Feeds standard input and collects standard output at the same time, so a
// program that writes before it has read everything cannot stall either
// side. Closes both descriptors. 0, or the error code that ends the run.
uint32_t Pump(int &fdIn, const char *pbIn, size_t cbIn, int &fdOut, char *&pbOut, size_t &cbOut)
{
    size_t ibIn = 0;
    size_t cbAlloc = 0;
    while (fdIn >= 0 || fdOut >= 0) {
        struct pollfd rgpfd[2] = {{fdIn, POLLOUT, 0}, {fdOut, POLLIN, 0}};
        if (poll(rgpfd, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ORVA_ERR_PROC_EXEC;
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
        if (fdOut >= 0 && rgpfd[1].revents != 0) {
            if (cbAlloc - cbOut < 2) {
                size_t cbNew = cbAlloc == 0 ? 4096 : cbAlloc * 2;
                pbOut = static_cast<char *>(OLIBCReallocf(pbOut, cbNew));
                if (pbOut == nullptr) {
                    return ORVA_ERR_OUT_OF_MEMORY;
                }
                cbAlloc = cbNew;
            }
            // One byte always stays free for the terminator.
            ssize_t cb = read(fdOut, pbOut + cbOut, cbAlloc - cbOut - 1);
            if (cb > 0) {
                cbOut += static_cast<size_t>(cb);
            } else if (cb == 0) {
                CloseFd(fdOut);
            } else if (errno != EINTR && errno != EAGAIN) {
                return ORVA_ERR_PROC_EXEC;
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" int OLIBCProcExecIO(const char *szfProg, char *const rgszArgv[], const OLIBPROCIO *pIO)
{
    ORVA_CHECK_ARG(((void *)0) != szfProg, -1);
    ORVA_CHECK_ARG(((void *)0) != rgszArgv, -1);
    const OLIBPROCIO ioNone = OLIBPROCIO_INIT;
    const OLIBPROCIO &io = pIO != nullptr ? *pIO : ioNone;
    ORVA_CHECK_ARG(((void *)0) != io.pvStdin || 0 == io.cbStdin, -1);

    if (io.ppszStdout != nullptr) {
        *io.ppszStdout = nullptr;
    }
    if (io.pcbStdout != nullptr) {
        *io.pcbStdout = 0;
    }
    char szFound[PATH_MAX];
    if (strchr(szfProg, '/') == nullptr) {
        if (OLIBCProcIPathFind(szfProg, szFound, sizeof(szFound)) != 0) {
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
            return -1;
        }
        szfProg = szFound;
    }
    // Descriptors of this call: the parent's pipe ends (feed, collect), the
    // child's (in, out) and the output file; the caller's are never closed.
    int fdFeed = -1, fdCollect = -1, fdPipeIn = -1, fdPipeOut = -1, fdFile = -1;
    auto closeAll = orva::ScopeExit([&] {
        for (int *pfd : {&fdFeed, &fdCollect, &fdPipeIn, &fdPipeOut, &fdFile}) {
            CloseFd(*pfd);
        }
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
        fdCollect = rgfdPipe[0];
        fdChildOut = fdPipeOut = rgfdPipe[1];
    } else if (io.szStdoutFile != nullptr) {
        fdChildOut = fdFile = OLIBCProcIOpenOutput(io.szStdoutFile);
        if (fdFile < 0) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
    }

    struct sigaction saOld;
    if (OLIBCProcIChildWaitBegin(&saOld) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        OLIBCProcIChildSetUp(fdChildIn, fdChildOut);
        execv(szfProg, rgszArgv);
        _exit(255);
    }
    if (pid < 0) {
        OLIBCProcIChildWaitEnd(&saOld);
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    // Only the child keeps its pipe ends, so that end of input and end of
    // output follow it.
    CloseFd(fdPipeIn);
    CloseFd(fdPipeOut);

    uint32_t code = 0;
    char *pbOut = nullptr;
    size_t cbOut = 0;
    if (fdFeed >= 0 || fdCollect >= 0) {
        // A program that stops reading must not end this process.
        struct sigaction saPipeOld;
        struct sigaction saIgnore = {};
        saIgnore.sa_handler = SIG_IGN;
        sigemptyset(&saIgnore.sa_mask);
        sigaction(SIGPIPE, &saIgnore, &saPipeOld);
        if (fdFeed >= 0) {
            fcntl(fdFeed, F_SETFL, fcntl(fdFeed, F_GETFL) | O_NONBLOCK);
        }
        code = Pump(fdFeed, static_cast<const char *>(io.pvStdin), io.cbStdin, fdCollect, pbOut, cbOut);
        // On a failure the program sees its pipes closed and ends.
        CloseFd(fdFeed);
        CloseFd(fdCollect);
        sigaction(SIGPIPE, &saPipeOld, nullptr);
    }
    int ret = OLIBCProcIWait(pid);
    OLIBCProcIChildWaitEnd(&saOld);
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
    if (code == 0 && io.ppszStdout != nullptr && pbOut == nullptr) {
        pbOut = static_cast<char *>(malloc(1));
        if (pbOut == nullptr) {
            code = ORVA_ERR_OUT_OF_MEMORY;
        }
    }
    if (code != 0) {
        free(pbOut);
        ORVA_ERR_SET(code);
        return -1;
    }
    if (io.ppszStdout != nullptr) {
        pbOut[cbOut] = '\0';
        *io.ppszStdout = pbOut;
        if (io.pcbStdout != nullptr) {
            *io.pcbStdout = cbOut;
        }
    }
    return ret;
}
