#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/autoblock.h"
#include "orva/errcheck.h"

namespace {

constexpr int kTries = 30;

// 1 when fd is still the file at the path. Writers replace the list by a
// rename, so a lock won on the old file guards nothing.
int StillAtPath(int fd, const char *szPath)
{
    struct stat stFd, stPath;
    if (fstat(fd, &stFd) != 0) {
        return -1;
    }
    if (stat(szPath, &stPath) != 0) {
        return 0;
    }
    return stFd.st_dev == stPath.st_dev && stFd.st_ino == stPath.st_ino ? 1 : 0;
}

}  // namespace

extern "C" int ORVAAutoBlockFileOpen(const char *szPath, int openFlags, int lockOp)
{
    const int op = lockOp & ~LOCK_NB;
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && openFlags >= 0 && lockOp >= 0, -1);
    // Any other operation fails every attempt (EINVAL) for half a minute.
    ORVA_CHECK_ARG_QUIET(op == LOCK_SH || op == LOCK_EX, -1);
    int err = 0;
    int nReplaced = 0;
    for (int i = 0; i < kTries;) {
        mode_t oldMask = umask(0);
        int fd = open(szPath, openFlags | O_CLOEXEC, 0666);
        umask(oldMask);
        if (fd < 0) {
            if (errno == ENOENT) {
                ORVA_ERR_SET(ORVA_ERR_DB_NOT_EXIST);
                return -1;
            }
            err = errno;
        } else if (flock(fd, op | (lockOp & LOCK_NB)) == 0) {
            int still = StillAtPath(fd, szPath);
            if (still == 1) {
                return fd;
            }
            close(fd);
            if (still == 0 && ++nReplaced <= 1000) {
                // Replaced between the open and the lock: the new file at
                // once, this was no failed attempt.
                continue;
            }
            err = still == 0 ? EAGAIN : errno;
        } else {
            err = errno;
            close(fd);
        }
        if (++i < kTries) {
            sleep(1);
        }
    }
    errno = err;
    ORVA_LOG("Open and lock [%s] failed exceeds try count for %d(%m)", szPath, err);
    ORVA_ERR_SET(ORVA_ERR_LOCK);
    return -1;
}
