#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/ownfile.h"

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Root's own folders and the owner's are trusted while no one else may
// make or swap entries in them.
bool Trusted(const struct stat &st, uid_t uid)
{
    return (st.st_uid == uid || st.st_uid == 0) && (st.st_mode & kOthersWrite) == 0;
}

int Fail(const char *szPath, int err)
{
    ORVA_LOG("Failed to prepare folder %s, errno=%s", szPath, strerror(err));
    ORVA_ERR_SET(kFsErrMkdir);
    errno = err;
    return -1;
}

int FailFd(const char *szPath, int fd)
{
    const int err = errno;
    close(fd);
    return Fail(szPath, err);
}

// The folder of transient files: anything not trusted goes with its content.
int Remade(const char *szPath, gid_t gid, mode_t mode)
{
    const int fd = OLIBCFileOwnDirOpen(szPath, mode, OLIB_FILE_OWN_REMAKE);
    if (fd < 0) {
        return Fail(szPath, errno);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_gid != gid && fchown(fd, static_cast<uid_t>(-1), gid) != 0)) {
        return FailFd(szPath, fd);
    }
    return fd;
}

}  // namespace

extern "C" int ORVAFSWorkDirOpen(const char *szPath, uid_t uid, gid_t gid, mode_t mode, int flags)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    ORVA_CHECK_ARG(0 != *szPath, -1);
    const uid_t uidWant = uid != static_cast<uid_t>(-1) ? uid : geteuid();
    const gid_t gidWant = gid != static_cast<gid_t>(-1) ? gid : getegid();
    mode = mode & 07777 & ~kOthersWrite;
    if ((flags & ORVA_FS_WORKDIR_REMAKE) != 0) {
        ORVA_CHECK_ARG(uidWant == geteuid(), -1);
        return Remade(szPath, gidWant, mode);
    }
    for (int i = 0; i < 4; i++) {
        // Made private first: it opens up once it is known to be the one made.
        const bool fMade = mkdir(szPath, 0700) == 0;
        if (!fMade && errno != EEXIST) {
            return Fail(szPath, errno);
        }
        const int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOENT) {
                continue;  // removed again meanwhile
            }
            if (err != ELOOP && err != ENOTDIR) {
                return Fail(szPath, err);
            }
            struct stat st;
            if (lstat(szPath, &st) != 0) {
                if (errno == ENOENT) {
                    continue;
                }
                return Fail(szPath, errno);
            }
            if (S_ISDIR(st.st_mode)) {
                continue;  // swapped meanwhile
            }
            if (!S_ISLNK(st.st_mode) && (flags & ORVA_FS_WORKDIR_REPLACE) == 0) {
                ORVA_LOG("Refused %s: not a folder", szPath);
                ORVA_ERR_SET(kFsErrExists);
                errno = ENOTDIR;
                return -1;
            }
            // Never followed: whatever stands at the name goes, not its target.
            ORVA_LOG("Removed %s: not a folder (mode %o)", szPath, static_cast<unsigned>(st.st_mode));
            if (unlink(szPath) != 0 && errno != ENOENT) {
                return Fail(szPath, errno);
            }
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            return FailFd(szPath, fd);
        }
        if (!fMade && Trusted(st, uidWant)) {
            return fd;
        }
        if (!fMade) {
            ORVA_LOG("Took over folder %s of uid %u, gid %u, mode %o", szPath, static_cast<unsigned>(st.st_uid),
                     static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777));
        }
        // Through the descriptor: the folder checked is the folder changed.
        if (((st.st_uid != uidWant || st.st_gid != gidWant) && fchown(fd, uidWant, gidWant) != 0) ||
            fchmod(fd, mode) != 0) {
            return FailFd(szPath, fd);
        }
        return fd;
    }
    return Fail(szPath, EAGAIN);
}
