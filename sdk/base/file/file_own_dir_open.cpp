#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"

namespace {

// 0 when the folder open at fd is a folder of the caller's that no one else
// may change, else the errno of the refusal.
int Refusal(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return EPERM;
    }
    return 0;
}

}  // namespace

extern "C" int OLIBCFileOwnDirOpen(const char *szPath, mode_t mode, int flags)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    bool fRemade = false;
    for (int i = 0; i < 4; i++) {
        // Made private first: it opens up only once it is known to be ours.
        const bool fMade = mkdir(szPath, 0700) == 0;
        if (!fMade && errno != EEXIST) {
            break;
        }
        const int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int err = fd >= 0 ? Refusal(fd) : (errno == ELOOP ? ENOTDIR : errno);
        if (err == ENOENT) {
            continue;  // removed again since mkdir
        }
        if (err == 0 && fMade && fchmod(fd, mode & 07777) != 0) {
            err = errno;
        }
        if (err == 0) {
            return fd;
        }
        if (fd >= 0) {
            close(fd);
        }
        if (err != ENOTDIR && err != EPERM) {
            errno = err;
            break;
        }
        errno = err;
        ORVA_LOG("refused folder %s, not a folder of its own, errno=%m", szPath);
        if ((flags & OLIB_FILE_OWN_REMAKE) == 0 || fRemade) {
            errno = err;
            break;
        }
        fRemade = true;
        if (OLIBCFileRemoveTree(szPath) != 0) {
            ORVA_LOG("failed to remove %s, errno=%m", szPath);
            break;
        }
    }
    const int err = errno;
    ORVA_ERR_SET(ORVA_ERR_OPEN);
    errno = err;
    return -1;
}
