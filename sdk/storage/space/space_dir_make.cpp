#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/ownfile.h"
#include "space_internal.h"

namespace orva::space {

namespace {

// Accepts the folder open at fd (or passes on a failed open) as
// OLIBCFileOwnDirOpen would accept an existing one. The descriptor, or -1
// with errno and fd closed.
int CheckOurs(int fd)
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
    } else if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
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

int DirOpenExisting(const char *szDir)
{
    int fd = open(szDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return CheckOurs(fd);
}

int DirOpen(const char *szDir, mode_t mode)
{
    return OLIBCFileOwnDirOpen(szDir, mode, 0);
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
