#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bkputil_internal.h"

namespace {

// Empties the directory open at fd (closed here). Entry paths are only for
// the log: every step goes through the directory's descriptor, so neither a
// long path nor a directory swapped for a link leads elsewhere.
int EmptyDir(int fd, const std::string &path)
{
    DIR *pDir = fdopendir(fd);
    if (pDir == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "opendir %s failed.", path.c_str());
        close(fd);
        return -1;
    }
    int ret = 0;
    while (ret == 0) {
        errno = 0;
        struct dirent *pEnt = readdir(pDir);
        if (pEnt == nullptr) {
            if (errno != 0) {
                BKP_LOG(BKP_LOG_GENERAL, "opendir %s failed.", path.c_str());
                ret = -1;
            }
            break;
        }
        const char *szName = pEnt->d_name;
        if (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) {
            continue;
        }
        const std::string entry = path + "/" + szName;
        struct stat st;
        if (fstatat(dirfd(pDir), szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            BKP_LOG(BKP_LOG_GENERAL, "stat %s failed.", entry.c_str());
            ret = -1;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (unlinkat(dirfd(pDir), szName, 0) != 0 && errno != ENOENT) {
                BKP_LOG(BKP_LOG_GENERAL, "unlink %s failed.", entry.c_str());
                ret = -1;
            }
            continue;
        }
        int fdSub = openat(dirfd(pDir), szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fdSub < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "opendir %s failed.", entry.c_str());
            ret = -1;
            break;
        }
        ret = EmptyDir(fdSub, entry);
        if (ret == 0 && unlinkat(dirfd(pDir), szName, AT_REMOVEDIR) != 0) {
            BKP_LOG(BKP_LOG_GENERAL, "Remove %s failed.", entry.c_str());
            ret = -1;
        }
    }
    closedir(pDir);
    return ret;
}

}  // namespace

extern "C" int ORVABkpRemoveDir(const char *szPath)
{
    if (szPath == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    struct stat st;
    if (lstat(szPath, &st) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        BKP_LOG(BKP_LOG_GENERAL, "stat %s failed.", szPath);
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(szPath) != 0 && errno != ENOENT) {
            BKP_LOG(BKP_LOG_GENERAL, "unlink %s failed.", szPath);
            return -1;
        }
        return 0;
    }
    int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "opendir %s failed.", szPath);
        return -1;
    }
    if (EmptyDir(fd, szPath) != 0) {
        return -1;
    }
    if (rmdir(szPath) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "Remove %s failed.", szPath);
        return -1;
    }
    return 0;
}
