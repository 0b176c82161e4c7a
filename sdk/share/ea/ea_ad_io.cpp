/*
 * Opens a source and destination pair for the AppleDouble converters, copies byte ranges between
 * them and finishes the result. The descriptors are valid only when EAIOpenPair returns 1, and the
 * caller then closes both. Copies work at explicit offsets and leave the file positions alone.
 * EAIFinishDest comes last, as it fixes the final length and mode.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "orva/errcheck.h"

int EAIWriteAt(int fd, const void *pv, size_t cb, uint64_t off)
{
    const unsigned char *pb = static_cast<const unsigned char *>(pv);
    // A full volume first answers with a short count, then with ENOSPC.
    while (cb > 0) {
        ssize_t w = pwrite(fd, pb, cb, (off_t)off);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            if (w == 0) {
                // A count of 0 sets no errno, so a stale value must not choose the result.
                errno = 0;
            }
            return EAIResultOfErrno(errno, 1);
        }
        pb += w;
        cb -= (size_t)w;
        off += (uint64_t)w;
    }
    return 0;
}

// Copies in pieces of at most EA_AD_PIECE bytes; cbDone counts only bytes fully written. With
// fShortIsEnd a short read ends the copy normally, otherwise it is an error with err 0. If a piece
// asks for 100 bytes and gets 60, the first case writes 60 and returns rc 0, the second writes
// none of that piece.
EARange EAICopyRange(int fdSrc, uint64_t offSrc, int fdDst, uint64_t offDst, uint64_t cb, bool fShortIsEnd)
{
    EARange r{0, 0, false, 0, 0, 0};
    unsigned char buf[EA_AD_PIECE];
    while (r.cbDone < cb) {
        size_t cToRead = cb - r.cbDone < sizeof(buf) ? (size_t)(cb - r.cbDone) : sizeof(buf);
        ssize_t cRead = pread(fdSrc, buf, cToRead, (off_t)(offSrc + r.cbDone));
        if (cRead < 0 && errno == EINTR) {
            continue;
        }
        if (cRead < 0 || (cRead < (ssize_t)cToRead && !fShortIsEnd)) {
            r.err = cRead < 0 ? errno : 0;
            r.rc = EAIResultOfErrno(r.err, 0);
            r.cRead = (long)cRead;
            r.cToRead = (long)cToRead;
            return r;
        }
        if (cRead == 0) {
            return r;
        }
        if (int rc = EAIWriteAt(fdDst, buf, (size_t)cRead, offDst + r.cbDone)) {
            r.err = errno;
            r.rc = rc;
            // Lets the caller tell a write failure from a read failure when it logs.
            r.fWrite = true;
            return r;
        }
        r.cbDone += (uint64_t)cRead;
        if (cRead < (ssize_t)cToRead) {
            return r;
        }
    }
    return r;
}

// Returns 1 with both files open, 0 when the source is missing or not a regular file, -1 when both
// names lead to one file or the destination cannot be examined, and -2 when opening or emptying
// fails. A null szFunc keeps open failures out of the log.
int EAIOpenPair(const EAName &src, const EAName &dst, const char *szFunc, int *pfdSrc, int *pfdDst)
{
    int fdSrc = openat(src.fd, src.szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat stSrc;
    if (fdSrc < 0 && errno == ENOENT) {
        return 0;
    }
    // ELOOP means the name is a symbolic link; it falls through to the "not a regular file" case.
    if (fdSrc < 0 && errno != ELOOP) {
        if (szFunc != nullptr) {
            EA_LOG_FN(szFunc, "failed to open %s, reason=%s.\n", src.szPath, strerror(errno));
        }
        return -2;
    }
    if (fdSrc < 0 || fstat(fdSrc, &stSrc) != 0 || !S_ISREG(stSrc.st_mode)) {
        ORVA_LOG("%s is not a regular file, skipped.", src.szPath);
        if (fdSrc >= 0) {
            close(fdSrc);
        }
        return 0;
    }
    struct stat stDst;
    // Device and inode are compared, not names, so a hard link to the source is recognised before
    // the destination is opened.
    if (fstatat(dst.fd, dst.szName, &stDst, AT_SYMLINK_NOFOLLOW) == 0 && stDst.st_dev == stSrc.st_dev &&
        stDst.st_ino == stSrc.st_ino) {
        close(fdSrc);
        return -1;
    }
    int fdDst = EAIOpenDest(dst);
    if (fdDst < 0) {
        if (szFunc != nullptr) {
            EA_LOG_FN(szFunc, "failed to open %s, reason=%s.\n", dst.szPath, strerror(errno));
        }
        close(fdSrc);
        return -2;
    }
    // Checked again on the open descriptor, since the name may have come to mean another file
    // after the first check.
    if (fstat(fdDst, &stDst) != 0 || (stDst.st_dev == stSrc.st_dev && stDst.st_ino == stSrc.st_ino)) {
        close(fdSrc);
        close(fdDst);
        return -1;
    }
    // Emptied only now that it is known not to be the source: an older,
    // longer file must leave nothing between or after the new entries.
    if (ftruncate(fdDst, 0) != 0) {
        close(fdSrc);
        close(fdDst);
        return -2;
    }
    *pfdSrc = fdSrc;
    *pfdDst = fdDst;
    return 1;
}

int EAIFinishDest(int fdDst, uint64_t cbEnd)
{
    // Cuts the file or extends it with zeros, so it ends exactly at cbEnd.
    if (ftruncate(fdDst, (off_t)cbEnd) != 0) {
        return EAIResultOfErrno(errno, 1);
    }
    if (fchmod(fdDst, 0777) != 0) {
        return errno == EIO ? -13 : -14;
    }
    return 0;
}
