/*
 * Copies a whole file onto an existing target block by block and succeeds only if exactly
 * cbExpected bytes went through. Each block written also advances the shared patch counter and the
 * progress shown. On failure the target keeps what was already written, so the caller has to start
 * over.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "flash_internal.h"
#include "orva/errcheck.h"

extern "C" int UPDTCopyFile(const char *szSrc, const char *szDst, int64_t cbExpected, size_t cbBlock)
{
    if (szSrc == nullptr || szDst == nullptr || cbExpected == 0 || cbBlock == 0) {
        return -1;
    }
    int fdSrc = open(szSrc, O_RDONLY | O_CLOEXEC);
    if (fdSrc < 0) {
        UPDT_SRC_FUNC_LOG("open [%s] error: (%d) %s.", szSrc, errno, strerror(errno));
        return -1;
    }
    orva::ScopeExit closeSrc([fdSrc] { close(fdSrc); });
    // Without O_CREAT a missing device is an error and not a new plain file.
    int fdDst = open(szDst, O_WRONLY | O_CLOEXEC);
    if (fdDst < 0) {
        UPDT_SRC_FUNC_LOG("open [%s] error: (%d) %s.", szDst, errno, strerror(errno));
        return -1;
    }
    // Captured by reference, so that setting fdDst to -1 below turns this close off.
    orva::ScopeExit closeDst([&fdDst] {
        if (fdDst >= 0) {
            close(fdDst);
        }
    });
    void *pBlock = malloc(cbBlock);
    if (pBlock == nullptr) {
        UPDT_SRC_FUNC_LOG("malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(cbBlock), errno, strerror(errno));
        return -1;
    }
    orva::ScopeExit freeBlock([pBlock] { free(pBlock); });

    int64_t cbCopied = 0;
    for (;;) {
        // With blocks of 16384, a file of 40000 bytes is read as 16384, 16384 and 7232.
        ssize_t cbRead = read(fdSrc, pBlock, cbBlock);
        if (cbRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            UPDT_SRC_FUNC_LOG("read file [%s] error: (%d) %s.", szSrc, errno, strerror(errno));
            return -1;
        }
        if (cbRead == 0) {
            break;
        }
        // A short write counts as failure but does not set errno; clearing it keeps an old error
        // out of the message.
        errno = 0;
        if (write(fdDst, pBlock, static_cast<size_t>(cbRead)) != cbRead) {
            UPDT_SRC_FUNC_LOG("write file [%s] error: (%d) %s.", szDst, errno, strerror(errno));
            return -1;
        }
        cbCopied += cbRead;
        updt::g_cbPatchDone += cbRead;
        updt::PatchProgress(false);
    }
    // A source longer than expected fails here as well, after all of it was written.
    if (cbCopied != cbExpected) {
        UPDT_SRC_FUNC_LOG("read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szSrc,
                          static_cast<long long>(cbCopied), static_cast<long long>(cbExpected), errno,
                          strerror(errno));
        return -1;
    }
    // The device reports a failed write at the latest when it is closed.
    int fd = fdDst;
    // Cleared before the close so that the scope exit does not close the descriptor twice.
    fdDst = -1;
    if (close(fd) != 0) {
        UPDT_SRC_FUNC_LOG("write file [%s] error: (%d) %s.", szDst, errno, strerror(errno));
        return -1;
    }
    return 0;
}
