#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/ownfile.h"

namespace {

// Empties the folder open at fd (closed here) through its descriptor, so a
// folder swapped for a link meanwhile leads nowhere else.
int EmptyDir(int fd)
{
    DIR *pDir = fdopendir(fd);
    if (pDir == nullptr) {
        close(fd);
        return -1;
    }
    int ret = 0;
    struct dirent *pEnt;
    while (ret == 0 && (errno = 0, pEnt = readdir(pDir)) != nullptr) {
        const char *szName = pEnt->d_name;
        if (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) {
            continue;
        }
        struct stat st;
        if (fstatat(dirfd(pDir), szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ret = errno == ENOENT ? 0 : -1;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int fdSub = openat(dirfd(pDir), szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ret = fdSub >= 0 ? EmptyDir(fdSub) : -1;
        }
        if (ret == 0 && unlinkat(dirfd(pDir), szName, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            ret = -1;
        }
    }
    if (ret == 0 && errno != 0) {
        ret = -1;  // the listing broke off
    }
    const int err = errno;
    closedir(pDir);
    errno = err;
    return ret;
}

}  // namespace

extern "C" int OLIBCFileRemoveTree(const char *szPath)
{
    if (unlink(szPath) == 0 || errno == ENOENT) {
        return 0;
    }
    const int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : -1;
    }
    if (EmptyDir(fd) != 0) {
        return -1;
    }
    return rmdir(szPath) == 0 || errno == ENOENT ? 0 : -1;
}
