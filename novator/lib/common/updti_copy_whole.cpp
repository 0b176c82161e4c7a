/*
 * Copies a regular file to another name through the safe rewrite. The source is opened and checked
 * before the rewrite begins, and the commit comes only after a read has reported the end of the
 * file.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common_internal.h"
#include "orva/file.h"

int UPDTICopyWhole(const char *szSrc, const char *szDst, int fFollowSrc, mode_t modeMask)
{
    // Not waiting on a FIFO at the source's name.
    const int fd = open(szSrc, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (fFollowSrc ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    // The open descriptor is checked, not the name, so the file examined is the one read.
    const bool fStat = fstat(fd, &st) == 0;
    if (!fStat || !S_ISREG(st.st_mode)) {
        // Saved because close may change errno, which the caller reads.
        const int err = fStat ? EINVAL : errno;
        close(fd);
        errno = err;
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szDst, nullptr) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    // Whatever stood at the name, the copy is root's own.
    rw.uid = 0;
    rw.gid = 0;
    rw.mode = st.st_mode & modeMask;
    rw.fNew = 0;
    char rgb[16384];
    ssize_t cb;
    bool fOk = true;
    while (fOk && (cb = read(fd, rgb, sizeof(rgb))) != 0) {
        // A read interrupted by a signal is tried again; another read error or a short write ends
        // the loop.
        fOk = cb > 0 ? fwrite(rgb, 1, static_cast<size_t>(cb), rw.fpOut) == static_cast<size_t>(cb) : errno == EINTR;
    }
    const int err = errno;
    close(fd);
    if (!fOk) {
        OLIBCFileRewriteAbort(&rw);
        errno = err;
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}
