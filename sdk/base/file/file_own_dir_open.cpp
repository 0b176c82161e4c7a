#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

// Group and others may not write it (its owner is checked by the remake).
int NoOthersWrite(const struct stat *pst)
{
    return (pst->st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

extern "C" int OLIBCFileOwnDirOpen(const char *szPath, mode_t mode, int flags)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    // A trailing "/" would have a link at the name followed ("/tmp/lock/").
    std::string path(szPath);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    szPath = path.c_str();
    int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = fd >= 0 ? Refusal(fd) : (errno == ELOOP ? ENOTDIR : errno);
    if (err == 0) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    const bool fRefused = err == ENOTDIR || err == EPERM;
    if (fRefused) {
        errno = err;
        ORVA_LOG("refused folder %s, not a folder of its own, errno=%m", szPath);
    }
    // A missing folder is made, a refused one (with the flag) taken away
    // and made anew, by one process at a time.
    if (err == ENOENT || (fRefused && (flags & OLIB_FILE_OWN_REMAKE) != 0)) {
        const OLIBFILEOWNNAME name = {1, O_RDONLY, mode, NoOthersWrite};
        fd = OLIBCFileOwnNameRemake(szPath, &name, fRefused);
        if (fd >= 0) {
            return fd;
        }
        err = errno == ELOOP ? ENOTDIR : errno;
        if (fRefused) {
            ORVA_LOG("failed to remake %s, errno=%m", szPath);
        }
    }
    ORVA_ERR_SET(ORVA_ERR_OPEN);
    errno = err;
    return -1;
}
