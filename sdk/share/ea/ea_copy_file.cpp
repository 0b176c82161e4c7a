#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "ea_copy_internal.h"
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

int EAIIsRealDir(const char *szPath)
{
    struct stat st;
    if (lstat(szPath, &st) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
    }
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

namespace {

// Removes whatever is at szDst when it is neither a regular file nor a
// folder, so that the open that follows makes a new file there.
int EARemoveOddEntry(const char *szDst)
{
    struct stat st;
    if (lstat(szDst, &st) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        return 0;
    }
    return unlink(szDst) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace

int EAIOpenDest(const char *szDst)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (EARemoveOddEntry(szDst) != 0) {
            return -1;
        }
        int fd = open(szDst, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENXIO) {
                continue;  // swapped for a link or a FIFO since the check
            }
            return -1;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
        if (S_ISREG(st.st_mode)) {
            return fd;
        }
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

namespace {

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

int EAICopyFile(const char *szSrc, const char *szDst)
{
    int fdSrc = open(szSrc, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat stSrc;
    if (fdSrc >= 0 && fstat(fdSrc, &stSrc) != 0) {
        int err = errno;
        close(fdSrc);
        errno = err;
        return -1;
    }
    if (fdSrc < 0 ? errno == ELOOP : !S_ISREG(stSrc.st_mode)) {
        ORVA_LOG("%s is not a regular file, skipped.", szSrc);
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
    bool fExisted = lstat(szDst, &stDst) == 0 && S_ISREG(stDst.st_mode);
    if (fExisted && stDst.st_dev == stSrc.st_dev && stDst.st_ino == stSrc.st_ino) {
        errno = EINVAL;  // one file under two names: nothing to copy
        return -1;
    }
    int fdDst = EAIOpenDest(szDst);
    if (fdDst < 0) {
        return -1;
    }
    int rc = ftruncate(fdDst, 0);
    if (rc == 0 && !fExisted) {
        rc = fchmod(fdDst, stSrc.st_mode & 07777);
    }
    if (rc == 0) {
        rc = EACopyData(fdSrc, fdDst);
    }
    int err = errno;
    if (close(fdDst) != 0 && rc == 0) {
        rc = -1;
        err = errno;
    }
    if (rc != 0) {
        unlink(szDst);
        errno = err;
        return -1;
    }
    return 0;
}

int EAIMoveFile(const char *szSrc, const char *szDst)
{
    struct stat st;
    if (lstat(szSrc, &st) != 0) {
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ORVA_LOG("%s is not a regular file, skipped.", szSrc);
        errno = EINVAL;
        return -1;
    }
    if (EARemoveOddEntry(szDst) != 0) {
        return -1;
    }
    if (rename(szSrc, szDst) == 0) {
        return 0;
    }
    if (errno != EXDEV || EAICopyFile(szSrc, szDst) != 0) {
        return -1;
    }
    return unlink(szSrc) == 0 || errno == ENOENT ? 0 : -1;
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
    if (depth > 64) {
        errno = ELOOP;
        return -1;
    }
    int fd = openat(dirFd, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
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

int EAIRemoveTree(const char *szPath)
{
    return EARemoveTreeAt(AT_FDCWD, szPath, 0);
}

int EAIPerFileFolder(const char *szPath, char *szBuf, int size)
{
    if (ORVAEADirPath(ORVA_EA_MODE_FOLDER, szPath, szBuf, size) != 0) {
        return -1;
    }
    char *pSlash = strrchr(szBuf, '/');
    if (pSlash == nullptr) {
        return -1;
    }
    *pSlash = '\0';
    int fParent = EAIIsRealDir(szBuf[0] == '\0' ? "/" : szBuf);
    *pSlash = '/';
    return fParent == 1 && EAIIsRealDir(szBuf) == 1 ? 1 : 0;
}

int EAIChmodAll(const char *szPath)
{
    int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    int rc = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fchmod(fd, 0777) : -1;
    close(fd);
    return rc;
}
