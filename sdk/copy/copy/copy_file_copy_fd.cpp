/*
 * Copies up to cbSize bytes between two open descriptors, starting at their current offsets, in
 * passes of at most kPass bytes. Each pass asks for cancellation first and reports progress last.
 * Passes use copy_file_range until it proves unusable or moves nothing; from then on they read and
 * write through a heap buffer, with no way back. A source that ends before cbSize still gives 0.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "copy_internal.h"
#include "orva/errcheck.h"

namespace {

// A failed write (or copy_file_range) and its code.
void WriteFailed(int err)
{
    // A zero code is taken as a write that fell short without a system error.
    if (err == 0) {
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
    } else if (err == EIO || err == EBADF) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
    } else if (err == ENOSPC) {
        ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
    } else if (err == EDQUOT) {
        ORVA_ERR_SET(ORVA_ERR_COPY_QUOTA);
    } else {
        ORVA_LOG("Unable to writefile, errno=%d(%s)", err, strerror(err));
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
    }
}

}  // namespace

extern "C" int ORVACopyFileCopyFd(int fdSrc, int fdDst, uint64_t cbSize, void (*pfnProgress)(uint64_t, uint64_t),
                                  int (*pfnCancel)(void))
{
    ORVA_CHECK_ARG_QUIET(fdSrc >= 0 && fdDst >= 0, -1);
    // The kernel copies without bringing the bytes here when it can; the
    // first answer tells whether it can between these two files at all.
    bool fKernel = true;
    // Only on the first pass do the codes tested below mean that the kernel cannot copy between
    // these files; later the same codes count as write failures.
    bool fFirst = true;
    char *pBuf = nullptr;
    orva::ScopeExit freeBuf([&] { free(pBuf); });
    uint64_t cbAll = 0;
    while (cbAll < cbSize) {
        if (pfnCancel != nullptr && pfnCancel() != 0) {
            ORVA_ERR_SET(ORVA_ERR_COPY_CANCELLED);
            return -1;
        }
        const uint64_t cbLeft = cbSize - cbAll;
        // The smaller of the two keeps a pass within both cbSize and the buffer: with 10 bytes
        // left and a larger kPass, it asks for 10.
        const size_t cbPass = static_cast<size_t>(cbLeft < orvacopy::kPass ? cbLeft : orvacopy::kPass);
        ssize_t n = -1;
        if (fKernel) {
            do {
                // Null offsets make the kernel use and advance the descriptors' own file
                // positions, so a later read and write go on exactly where it stopped.
                n = copy_file_range(fdSrc, nullptr, fdDst, nullptr, cbPass, 0);
            } while (n < 0 && errno == EINTR);
            if (n < 0 && fFirst &&
                (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                fKernel = false;
            } else if (n < 0) {
                WriteFailed(errno);
                return -1;
            } else if (n == 0) {
                // The end of the source, or a kernel copy that moved
                // nothing: the buffer road tells which.
                fKernel = false;
            }
        }
        // A fresh test and not an else: the block above may just have cleared fKernel, and the
        // same pass must then be done through the buffer.
        if (!fKernel) {
            // Allocated on first need and kept for later passes, so a copy done wholly by the
            // kernel takes no buffer.
            if (pBuf == nullptr) {
                pBuf = static_cast<char *>(malloc(orvacopy::kPass));
                if (pBuf == nullptr) {
                    ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
                    return -1;
                }
            }
            do {
                n = read(fdSrc, pBuf, cbPass);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                const int err = errno;
                if (err == EIO || err == EBADF) {
                    ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
                } else {
                    ORVA_LOG("Unable to readfile, errno=%d(%s)", err, strerror(err));
                    ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
                }
                return -1;
            }
            // read may return less than cbPass, so only the n bytes received are written.
            if (n > 0 && ORVACopyIWriteAll(fdDst, pBuf, static_cast<uint64_t>(n)) < 0) {
                WriteFailed(errno);
                return -1;
            }
        }
        fFirst = false;
        // Zero can only come from read here, since a zero from the kernel has been replaced by the
        // read above. With cbSize 100 and a 60-byte source, the loop ends at cbAll 60 and the call
        // returns 0; a caller that needs the full length must check it.
        if (n == 0) {
            break;  // the source ended early
        }
        cbAll += static_cast<uint64_t>(n);
        if (pfnProgress != nullptr) {
            pfnProgress(static_cast<uint64_t>(n), cbAll);
        }
    }
    return 0;
}
