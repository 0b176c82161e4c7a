#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/share.h"

namespace {

constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The folder opened at szTmp when it is the caller's own, else -1 with
// errno (ENOTDIR for a link or anything but a folder, EPERM another owner).
int OpenOwn(const char *szTmp, struct stat *pSt)
{
    const int fd = open(szTmp, kFlags);
    if (fd < 0) {
        if (errno == ELOOP) {
            errno = ENOTDIR;
        }
        return -1;
    }
    int err = 0;
    if (fstat(fd, pSt) != 0) {
        err = errno;
    } else if (!S_ISDIR(pSt->st_mode)) {
        err = ENOTDIR;
    } else if (pSt->st_uid != geteuid()) {
        err = EPERM;
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" int ShareTmpDirOpen(const char *szTmp, mode_t modeMade)
{
    ORVA_CHECK_ARG_QUIET(szTmp != nullptr && szTmp[0] != '\0', -1);
    struct stat st;
    int fd = OpenOwn(szTmp, &st);
    bool fMade = false;
    if (fd < 0 && errno == ENOENT && modeMade != 0) {
        // Private until it has its mode.
        if (mkdir(szTmp, 0700) != 0) {
            return -1;
        }
        fMade = true;
        fd = OpenOwn(szTmp, &st);
    }
    if (fd < 0) {
        const int err = errno;
        if (err == ENOTDIR || err == EPERM) {
            ORVA_LOG("refused %s, not a folder of root's own, errno=%m", szTmp);
        }
        errno = err;
        return -1;
    }
    // Others may write it: only the sticky bit keeps them from renaming
    // root's entries there and putting their own in their place.
    const mode_t mode = fMade ? modeMade & 07777
                              : ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? (st.st_mode & 07777) | S_ISVTX : st.st_mode & 07777);
    if (mode != (st.st_mode & 07777) || fMade) {
        if (fchmod(fd, mode) != 0) {
            const int err = errno;
            ORVA_LOG("fchmod(%s, %04o) (errno:%d %m)", szTmp, static_cast<unsigned>(mode), err);
            close(fd);
            errno = err;
            return -1;
        }
    }
    return fd;
}
