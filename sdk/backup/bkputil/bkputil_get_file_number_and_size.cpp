#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bkputil_internal.h"

namespace {

struct Walk {
    uint64_t *pullFiles;
    uint64_t *pullBytes;
    ORVABKPPROGRESSFN pfnProgress;
    std::string path;  // the directory being read; entries are appended and cut back
};

// Counts the directory at pWalk->path: the caller's path itself (fdParent
// below 0), else the entry szName of the directory open at fdParent, opened
// without following, so that a directory swapped for a link meanwhile is not
// walked into.
int CountDir(Walk *pWalk, int fdParent, const char *szName)
{
    if (pWalk->pfnProgress != nullptr &&
        pWalk->pfnProgress(pWalk->path.c_str(), pWalk->pullFiles, pWalk->pullBytes) != 0) {
        return -1;
    }
    int fd = fdParent < 0 ? open(pWalk->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : openat(fdParent, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *pDir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (pDir == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Open dir failed. [%s]", pWalk->path.c_str());
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    const size_t cchDir = pWalk->path.size();
    int ret = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        const char *szEntry = pEnt->d_name;
        if (strcmp(szEntry, ".") == 0 || strcmp(szEntry, "..") == 0) {
            continue;
        }
        pWalk->path.append("/").append(szEntry);
        struct stat st;
        if (fstatat(dirfd(pDir), szEntry, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            BKP_LOG(BKP_LOG_GENERAL, "stat failed, %s .", pWalk->path.c_str());
        } else if (S_ISDIR(st.st_mode)) {
            if (CountDir(pWalk, dirfd(pDir), szEntry) != 0) {
                BKP_LOG(BKP_LOG_GENERAL, "ORVABkpGetFileNumberAndSize() failed, %s.", pWalk->path.c_str());
                ret = -1;
                break;
            }
        } else if (S_ISREG(st.st_mode)) {
            *pWalk->pullFiles += 1;
            *pWalk->pullBytes += static_cast<uint64_t>(st.st_size);
        }
        pWalk->path.resize(cchDir);
    }
    closedir(pDir);
    return ret;
}

}  // namespace

extern "C" int ORVABkpGetFileNumberAndSize(const char *szDir, uint64_t *pullFiles, uint64_t *pullBytes,
                                           ORVABKPPROGRESSFN pfnProgress)
{
    if (szDir == nullptr || pullFiles == nullptr || pullBytes == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    Walk walk = {pullFiles, pullBytes, pfnProgress, szDir};
    return CountDir(&walk, -1, nullptr);
}
