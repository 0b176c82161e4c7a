#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"

namespace {

constexpr int kAttempts = 8;
constexpr int kFlagsKept = O_ACCMODE | O_APPEND | O_NONBLOCK;

// Another user may have put a link, a hard link to a file of root's, a file
// of his own or a FIFO at the name first: root writes only to a regular file
// that is its own and has no other name.
int Refusal(const struct stat &st)
{
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    if (st.st_uid != geteuid() || st.st_nlink != 1) {
        return EPERM;
    }
    return 0;
}

int Fail(int fd, const char *szPath, int err, bool fLog)
{
    if (fd >= 0) {
        close(fd);
    }
    if (fLog) {
        errno = err;
        ORVA_LOG("refused %s, not a file of its own, errno=%m", szPath);
    }
    ORVA_ERR_SET(ORVA_ERR_OPEN);
    errno = err;
    return -1;
}

}  // namespace

extern "C" int OLIBCFileOwnOpen(const char *szPath, int flags, mode_t mode)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    // Never blocks on a planted FIFO; cleared again once the file is known.
    const int flagsOpen = (flags & kFlagsKept) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int i = 0; i < kAttempts; i++) {
        bool fMade = false;
        int fd = -1;
        if ((flags & O_CREAT) != 0) {
            fd = open(szPath, flagsOpen | O_CREAT | O_EXCL, mode & 07777);
            fMade = fd >= 0;
            if (fd < 0 && errno != EEXIST) {
                return Fail(-1, szPath, errno, errno == ELOOP);
            }
        }
        if (fd < 0) {
            fd = open(szPath, flagsOpen);
            if (fd < 0) {
                if (errno == ENOENT && (flags & O_CREAT) != 0) {
                    continue;  // removed again since the creation failed
                }
                if (errno == ENXIO) {
                    return Fail(-1, szPath, EINVAL, true);  // a FIFO or socket
                }
                return Fail(-1, szPath, errno, errno == ELOOP);
            }
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            return Fail(fd, szPath, errno, false);
        }
        if (st.st_nlink == 0) {
            // Removed, or replaced by a rename, since the open: no planted
            // file, and whatever stands at the name now is looked up anew.
            close(fd);
            continue;
        }
        if (fMade) {
            // Exactly the mode asked for whatever the umask, and the caller's
            // group whatever the folder hands down.
            if (fchown(fd, geteuid(), getegid()) != 0 || fchmod(fd, mode & 07777) != 0) {
                const int err = errno;
                unlink(szPath);
                return Fail(fd, szPath, err, false);
            }
        } else if (const int err = Refusal(st); err != 0) {
            return Fail(fd, szPath, err, true);
        }
        if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags & (O_APPEND)) != 0) {
            return Fail(fd, szPath, errno, false);
        }
        if (!fMade && (flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0) {
            return Fail(fd, szPath, errno, false);
        }
        return fd;
    }
    return Fail(-1, szPath, EAGAIN, false);
}

extern "C" int OLIBCFileOwnOpenRead(const char *szPath, char *szName, size_t cbName)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    const int fd = OLIBCFileOwnOpen(szPath, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const int cb = snprintf(szName, cbName, "/proc/self/fd/%d", fd);
    if (cb < 0 || static_cast<size_t>(cb) >= cbName) {
        close(fd);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        errno = ENAMETOOLONG;
        return -1;
    }
    return fd;
}

extern "C" int OLIBCFileOwnExists(const char *szPath)
{
    const int fd = OLIBCFileOwnOpen(szPath, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    return 1;
}
