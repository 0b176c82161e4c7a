// What was moved onto the volume is made root's and durable before the run
// goes on: the next boot installs it as root, so whoever owned it in the
// upgrade folder must no longer be able to change it; and "mv" renames (or,
// across file systems, copies) without syncing, so a power cut after the
// flash was rewritten could lose the archive the new system needs.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "../core/core_internal.h"
#include "orva/errcheck.h"
#include "run_internal.h"

namespace {

constexpr mode_t kWriteByOthers = S_IWGRP | S_IWOTH;

// Root's, without write bits for group and others; a file loses its set-id
// bits too (a change of owner drops them anyway).
mode_t SealedMode(const struct stat &st)
{
    const mode_t mode = st.st_mode & 07777 & ~kWriteByOthers;
    return S_ISDIR(st.st_mode) ? mode : mode & ~(S_ISUID | S_ISGID);
}

bool Sealed(const struct stat &st)
{
    return st.st_uid == 0 && st.st_gid == 0 && (st.st_mode & kWriteByOthers) == 0;
}

bool SealFd(int fd, const struct stat &st)
{
    return (Sealed(st) && (st.st_mode & 07777) == SealedMode(st)) ||
           (fchown(fd, 0, 0) == 0 && fchmod(fd, SealedMode(st)) == 0);
}

// Each entry below a folder already sealed: its writers can no longer swap
// it, and a link there is changed itself, never what it names.
bool SealTree(int fdDir)
{
    bool fOk = true;
    const int ret = UPDTIWalkTree(fdDir, [&fOk](int fdParent, const char *szName, int fdSelf, const struct stat &st) {
        if (fdSelf >= 0) {
            fOk = fOk && SealFd(fdSelf, st);
        } else if (fchownat(fdParent, szName, 0, 0, AT_SYMLINK_NOFOLLOW) != 0 ||
                   (!S_ISLNK(st.st_mode) && fchmodat(fdParent, szName, SealedMode(st), AT_SYMLINK_NOFOLLOW) != 0)) {
            fOk = false;
        }
        return UPDTI_WALK_ON;
    });
    return ret == 0 && fOk;
}

// EINVAL: the file system cannot sync this kind of file; nothing more to have.
bool SyncFd(int fd, const char *szPath)
{
    if (fsync(fd) == 0 || errno == EINVAL) {
        return true;
    }
    ORVA_LOG("fail to sync [%s] (errno = %d)", szPath, errno);
    return false;
}

bool SyncFolderOf(const char *szPath)
{
    char szDir[4096];
    const char *pSlash = strrchr(szPath, '/');
    if (pSlash == nullptr) {
        snprintf(szDir, sizeof(szDir), ".");
    } else {
        snprintf(szDir, sizeof(szDir), "%.*s", pSlash == szPath ? 1 : static_cast<int>(pSlash - szPath), szPath);
    }
    const int fd = open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("fail to sync [%s] (errno = %d)", szDir, errno);
        return false;
    }
    const bool fOk = SyncFd(fd, szDir);
    close(fd);
    return fOk;
}

}  // namespace

bool UPDTISettleStaged(const char *szPath, bool fDir)
{
    const int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (fDir ? O_DIRECTORY : 0));
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || (fDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
        ORVA_LOG("[%s] is not the %s moved there (errno = %d)", szPath, fDir ? "folder" : "file", errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    bool fOk = SealFd(fd, st) && (!fDir || SealTree(fd)) && fstat(fd, &st) == 0 && Sealed(st);
    if (!fOk) {
        ORVA_LOG("fail to make [%s] root's own (errno = %d)", szPath, errno);
    }
    fOk = fOk && SyncFd(fd, szPath) && SyncFolderOf(szPath);
    close(fd);
    return fOk;
}
