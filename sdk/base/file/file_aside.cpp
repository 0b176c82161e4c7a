// The private folder of the checked removal (file_aside.h).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_aside.h"
#include "orva/errcheck.h"

namespace orva::file {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kMaxDepth = 4096;

// The top folder of the mount holding the folder fdDir: up by ".." until
// the device changes or ".." is the folder itself. Its descriptor, or -1.
int MountTop(int fdDir)
{
    int fd = fcntl(fdDir, F_DUPFD_CLOEXEC, 0);
    for (int depth = 0; fd >= 0 && depth < kMaxDepth; depth++) {
        struct stat st, stUp;
        const int fdUp = openat(fd, "..", kDirFlags);
        if (fstat(fd, &st) != 0 || fdUp < 0 || fstat(fdUp, &stUp) != 0) {
            const int err = errno;
            if (fdUp >= 0) {
                close(fdUp);
            }
            close(fd);
            errno = err;
            return -1;
        }
        if (stUp.st_dev != st.st_dev || stUp.st_ino == st.st_ino) {
            close(fdUp);
            return fd;
        }
        close(fd);
        fd = fdUp;
    }
    if (fd >= 0) {
        close(fd);
        errno = ELOOP;
    }
    return -1;
}

// "@tmp" at the top fdTop when it is a folder of the caller's on that very
// file system that no one else may change entries of (not writable by
// others, or sticky), else the top itself. The chosen folder's descriptor.
int Place(int fdTop, dev_t dev)
{
    const int fd = openat(fdTop, "@tmp", kDirFlags);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == dev && st.st_uid == geteuid() &&
        ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0)) {
        close(fdTop);
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return fdTop;
}

}  // namespace

int Aside::Priv(int fdDir, dev_t devDir, bool fBeside)
{
    if (fdPriv >= 0 && dev == devDir && !fBeside) {
        return fdPriv;
    }
    if (fdPriv >= 0 && End() != 0) {
        return -1;  // what stays there is logged; a new folder is not made over it
    }
    const int fdTop = fBeside ? fcntl(fdDir, F_DUPFD_CLOEXEC, 0) : MountTop(fdDir);
    if (fdTop < 0) {
        return -1;
    }
    fdPlace = fBeside ? fdTop : Place(fdTop, devDir);
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/self/fd/%d/.orva-removing.XXXXXX", fdPlace);
    int err = 0;
    struct stat st;
    if (mkdtemp(szPath) == nullptr) {
        err = errno;
    } else {
        privName = strrchr(szPath, '/') + 1;
        fdPriv = openat(fdPlace, privName.c_str(), kDirFlags);
        if (fdPriv < 0 || fstat(fdPriv, &st) != 0) {
            err = errno;
        } else if (st.st_dev != devDir || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
            err = EXDEV;  // not where a rename can take the entry, or not private
        }
    }
    if (err != 0) {
        ORVA_LOG("cannot make a private folder to remove entries through, errno=%d/%s", err, strerror(err));
        if (!privName.empty()) {
            (void)unlinkat(fdPlace, privName.c_str(), AT_REMOVEDIR);  // just made, empty
            privName.clear();
        }
        (void)End();
        errno = err;
        return -1;
    }
    dev = devDir;
    inoPriv = st.st_ino;
    this->fBeside = fBeside;
    return fdPriv;
}

int Aside::End()
{
    int rc = 0;
    if (!privName.empty()) {
        struct stat st;
        if (fKeep) {
            ORVA_LOG("kept the private folder %s with what could not go back", privName.c_str());
            rc = -1;
        } else if (fstatat(fdPlace, privName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == inoPriv &&
                   st.st_dev == dev && unlinkat(fdPlace, privName.c_str(), AT_REMOVEDIR) != 0) {
            ORVA_LOG("failed to remove the private folder %s, errno=%d/%m", privName.c_str(), errno);
            rc = -1;
        }
    }
    if (fdPriv >= 0) {
        close(fdPriv);
    }
    if (fdPlace >= 0) {
        close(fdPlace);
    }
    fdPriv = fdPlace = -1;
    privName.clear();
    fKeep = false;
    fBeside = false;
    dev = 0;
    inoPriv = 0;
    return rc;
}

}  // namespace orva::file
