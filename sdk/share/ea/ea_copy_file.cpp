/*
 * Copies, moves and deletes entries by name relative to folder descriptors held open, so that a
 * parent path renamed meanwhile does not redirect the work. A move tries a rename first and falls
 * back to the copy only across volumes. The copy checks its source, then gets a destination that
 * may still hold old content, and only then empties it, fills it and sets its mode. Failures are
 * told through errno, so it is saved around the cleanup calls that could change it.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

int EAIResultOfErrno(int err, int fWrite)
{
    if (err == EIO) {
        return -13;
    }
    if (fWrite && err == ENOSPC) {
        return -9;
    }
    return -5;
}

int EAIOpenDirAt(int fdDir, const char *szName)
{
    // O_NOFOLLOW covers only the last component, so szName must be a single name for the no-link
    // rule to hold.
    return openat(fdDir, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

EAName::~EAName()
{
    // A descriptor handed in through the constructor stays its caller's; only one that Open()
    // obtained is closed.
    if (fOwnFd && fd >= 0) {
        close(fd);
    }
}

int EAName::Open(const char *szFull)
{
    // The pointer is kept, not the text, so szFull must outlive this object.
    szPath = szFull;
    fd = EAIOpenParentDir(szFull, &szName);
    fOwnFd = fd >= 0;
    return fd;
}

namespace {

// Removes whatever is at the name when it is neither a regular file nor a
// folder, so that the open that follows makes a new file there.
int EARemoveOddEntry(const EAName &dst)
{
    struct stat st;
    if (fstatat(dst.fd, dst.szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    // A regular file is left for the rename to replace in one step; a folder is left so that the
    // rename fails instead of the folder being lost.
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        return 0;
    }
    return unlinkat(dst.fd, dst.szName, 0) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace

int EAIOpenDest(const EAName &dst, int *pfBare)
{
    // Between the removal and the exclusive create another process can take the name again; four
    // rounds bound that race, after which the call fails with EEXIST.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Never blocks on a FIFO; cleared again once the file is known.
        int fd = openat(dst.fd, dst.szName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        bool fKeep = false;
        if (fd >= 0) {
            if (fstat(fd, &st) != 0) {
                int err = errno;
                close(fd);
                errno = err;
                return -1;
            }
            // Judged on the descriptor, so the file checked is the file written. With a second
            // link, writing here would also change the file under its other name.
            if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1) {
                if (fcntl(fd, F_SETFL, 0) != 0) {
                    int err = errno;
                    close(fd);
                    errno = err;
                    return -1;
                }
                if (pfBare != nullptr) {
                    *pfBare = 0;
                }
                return fd;
            }
            // st outlives the descriptor: its owner and mode are put on the replacement further
            // down.
            close(fd);
            // A hard link's owner and mode may be another file's.
            fKeep = S_ISREG(st.st_mode) && st.st_nlink == 1;
        } else if (errno != ENOENT && errno != ELOOP && errno != ENXIO) {
            return -1;  // a folder (EISDIR) among others
        }
        // errno means something only when the open failed, hence the test of fd first. A link at
        // the name gives ELOOP and a FIFO without a reader ENXIO; both are unlinked themselves,
        // and a name already gone is fine.
        if ((fd >= 0 || errno != ENOENT) && unlinkat(dst.fd, dst.szName, 0) != 0 && errno != ENOENT) {
            return -1;
        }
        // O_EXCL refuses whatever has appeared at the name since, links included, and 0600 keeps
        // other accounts out until owner and mode are set.
        fd = openat(dst.fd, dst.szName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;  // put there again since the removal
            }
            return -1;
        }
        // Owner before mode: a change of owner clears the set-id bits.
        if (fKeep && (fchown(fd, st.st_uid, st.st_gid) != 0 || fchmod(fd, st.st_mode & 0777) != 0)) {
            int err = errno;
            close(fd);
            unlinkat(dst.fd, dst.szName, 0);
            errno = err;
            return -1;
        }
        if (pfBare != nullptr) {
            *pfBare = fKeep ? 0 : 1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

namespace {

// Copies from the current offsets to the end of the source. A short write is continued where it
// stopped: of 65536 bytes read, a write that takes 4096 leaves off at 4096 and the next one asks
// for 61440.
int EACopyData(int fdSrc, int fdDst)
{
    char buf[65536];
    for (;;) {
        ssize_t cb = read(fdSrc, buf, sizeof(buf));
        if (cb < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (cb == 0) {
            return 0;
        }
        for (ssize_t off = 0; off < cb;) {
            ssize_t w = write(fdDst, buf + off, (size_t)(cb - off));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return -1;
            }
            off += w;
        }
    }
}

}  // namespace

int EAICopyFile(const EAName &src, const EAName &dst, int mode)
{
    // O_NONBLOCK lets a FIFO open at once instead of waiting for a writer; the type check below
    // then skips it.
    int fdSrc = openat(src.fd, src.szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat stSrc;
    if (fdSrc >= 0 && fstat(fdSrc, &stSrc) != 0) {
        int err = errno;
        close(fdSrc);
        errno = err;
        return -1;
    }
    // A failed open counts as skipped only for ELOOP, a link at the name; stSrc is filled in, and
    // so looked at, only when the open succeeded.
    if (fdSrc < 0 ? errno == ELOOP : !S_ISREG(stSrc.st_mode)) {
        ORVA_LOG("%s is not a regular file, skipped.", src.szPath);
        if (fdSrc >= 0) {
            close(fdSrc);
        }
        return 1;
    }
    if (fdSrc < 0) {
        return errno == ENOENT ? 1 : -1;
    }
    orva::ScopeExit closeSrc([&] { close(fdSrc); });
    struct stat stDst;
    // Has to come before EAIOpenDest, which may unlink the name, and before the truncation, which
    // would empty the source. Inode numbers repeat across volumes, so the device is compared too.
    if (fstatat(dst.fd, dst.szName, &stDst, AT_SYMLINK_NOFOLLOW) == 0 && stDst.st_dev == stSrc.st_dev &&
        stDst.st_ino == stSrc.st_ino) {
        errno = EINVAL;  // one file under two names: nothing to copy
        return -1;
    }
    int fBare = 0;
    int fdDst = EAIOpenDest(dst, &fBare);
    if (fdDst < 0) {
        return -1;
    }
    // An existing file comes back with its content: without the cut, 40 new bytes over 100 old
    // ones would leave 60 old bytes at the end.
    int rc = ftruncate(fdDst, 0);
    // The set-id bits never go on to a file of root's.
    if (rc == 0 && fBare) {
        rc = fchmod(fdDst, stSrc.st_mode & 0777);
    }
    if (rc == 0) {
        rc = EACopyData(fdSrc, fdDst);
    }
    // Comes last so that a mode asked for overrides the one kept or taken from the source.
    if (rc == 0 && mode >= 0) {
        rc = fchmod(fdDst, (mode_t)mode);
    }
    int err = errno;
    // Some file systems report a failed write only at close, so that counts as a failed copy; an
    // earlier error keeps its own errno.
    if (close(fdDst) != 0 && rc == 0) {
        rc = -1;
        err = errno;
    }
    if (rc != 0) {
        unlinkat(dst.fd, dst.szName, 0);
        errno = err;
        return -1;
    }
    return 0;
}

int EAIMoveFile(const EAName &src, const EAName &dst, int mode)
{
    int fd = openat(src.fd, src.szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // Unlike in the copy, a missing source is an error here; ELOOP goes on to be logged as a link.
    if (fd < 0 && errno != ELOOP) {
        return -1;
    }
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ORVA_LOG("%s is not a regular file, skipped.", src.szPath);
        if (fd >= 0) {
            close(fd);
        }
        errno = EINVAL;
        return -1;
    }
    orva::ScopeExit closeFd([&] { close(fd); });
    if (EARemoveOddEntry(dst) != 0) {
        return -1;
    }
    if (renameat(src.fd, src.szName, dst.fd, dst.szName) == 0) {
        // On the file moved, whatever stands at either name by now; one of
        // more names (a hard link put in the open folder) keeps its mode.
        if (mode >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 1) {
            (void)fchmod(fd, (mode_t)mode);
        }
        return 0;
    }
    // The copy's answer 1 (nothing copied) is a failure too, so the source is removed only after a
    // complete copy.
    if (errno != EXDEV || EAICopyFile(src, dst, mode) != 0) {
        return -1;
    }
    return unlinkat(src.fd, src.szName, 0) == 0 || errno == ENOENT ? 0 : -1;
}

namespace {

int EARemoveTreeAt(int dirFd, const char *szName, int depth)
{
    struct stat st;
    if (fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        return unlinkat(dirFd, szName, 0) == 0 || errno == ENOENT ? 0 : -1;
    }
    // The top entry has depth 0, so a folder at depth 64 is still handled and one at 65 is
    // refused. Each level keeps a folder open during its recursion, so this also bounds the
    // descriptors in use.
    if (depth > 64) {
        errno = ELOOP;
        return -1;
    }
    int fd = EAIOpenDirAt(dirFd, szName);
    if (fd < 0) {
        return -1;
    }
    // On success the stream owns fd and closedir() closes it; only a failure leaves it to be
    // closed here.
    DIR *pDir = fdopendir(fd);
    if (pDir == nullptr) {
        close(fd);
        return -1;
    }
    int rc = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        // One entry that fails does not stop the loop: the rest is still removed, and the folder
        // itself then stays.
        if (EARemoveTreeAt(dirfd(pDir), pEnt->d_name, depth + 1) != 0) {
            rc = -1;
        }
    }
    closedir(pDir);
    if (rc != 0) {
        return -1;
    }
    return unlinkat(dirFd, szName, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace

int EAIRemoveTree(int fdDir, const char *szName)
{
    return EARemoveTreeAt(fdDir, szName, 0);
}
