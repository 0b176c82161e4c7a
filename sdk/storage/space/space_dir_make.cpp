#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "space_internal.h"

namespace orva::space {

namespace {

// Accepts the folder open at fd (or passes on a failed open) when it is a
// directory owned by root or us; one we just made gets its mode. The
// descriptor, or -1 with errno and fd closed.
int CheckOurs(int fd, bool fMade, mode_t mode)
{
    if (fd < 0) {
        if (errno == ELOOP) {
            errno = ENOTDIR;
        }
        return -1;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        err = ENOTDIR;
    } else if (st.st_uid != 0 && st.st_uid != geteuid()) {
        err = EPERM;
    } else if (fMade && fchmod(fd, mode) != 0) {
        err = errno;
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

int DirOpenAt(int fdParent, const char *szName, mode_t mode)
{
    // Made private first: it opens up only once it is known to be ours.
    bool fMade = mkdirat(fdParent, szName, 0700) == 0;
    if (!fMade && errno != EEXIST) {
        return -1;
    }
    int fd = openat(fdParent, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return CheckOurs(fd, fMade, mode);
}

int DirOpenExisting(const char *szDir)
{
    int fd = open(szDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return CheckOurs(fd, false, 0);
}

int DirOpen(const char *szDir, mode_t mode)
{
    const char *pSlash = szDir != nullptr ? strrchr(szDir, '/') : nullptr;
    if (pSlash == nullptr || pSlash[1] == '\0') {
        errno = EINVAL;
        return -1;
    }
    char *szParent = strndup(szDir, pSlash == szDir ? 1 : static_cast<size_t>(pSlash - szDir));
    if (szParent == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    int fdParent = open(szParent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    free(szParent);
    if (fdParent < 0) {
        return -1;
    }
    int fd = DirOpenAt(fdParent, pSlash + 1, mode);
    int err = errno;
    close(fdParent);
    errno = err;
    return fd;
}

int DirMake(const char *szDir, mode_t mode)
{
    int fd = DirOpen(szDir, mode);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    return 0;
}

}  // namespace orva::space
