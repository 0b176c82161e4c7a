#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"

namespace {

// Regular files below the open directory (which this call closes); names
// beginning with "." are left out and symbolic links are never followed, so
// a link to an ancestor cannot recurse and nothing outside the tree counts.
uint64_t TreeSize(int fdDir)
{
    DIR *pDir = fdopendir(fdDir);
    if (pDir == nullptr) {
        close(fdDir);
        return 0;
    }
    orva::ScopeExit closeDir([pDir] { closedir(pDir); });
    uint64_t cbTotal = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (pEnt->d_name[0] == '.') {
            continue;
        }
        struct stat st;
        if (fstatat(dirfd(pDir), pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            cbTotal += static_cast<uint64_t>(st.st_size);
        } else if (S_ISDIR(st.st_mode)) {
            int fdSub = openat(dirfd(pDir), pEnt->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fdSub >= 0) {
                cbTotal += TreeSize(fdSub);
            }
        }
    }
    return cbTotal;
}

}  // namespace

extern "C" uint64_t ORVAGetFullDirSize(const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szPath && '\0' != *szPath, 0);
    int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_ERR_SET(kFsErrNoDir);
        return 0;
    }
    return TreeSize(fd);
}
