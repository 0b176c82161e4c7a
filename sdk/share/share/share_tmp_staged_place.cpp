#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/share.h"

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Makes a folder of root's alone in the folder fdTmp (its name into szName)
// and opens it. Its descriptor, or -1.
int PrivateOpen(int fdTmp, char *szName, size_t cbName)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/self/fd/%d/.move.XXXXXX", fdTmp);
    if (mkdtemp(szPath) == nullptr) {
        return -1;
    }
    snprintf(szName, cbName, "%s", strrchr(szPath, '/') + 1);
    const int fd = openat(fdTmp, szName, kDirFlags);
    if (fd < 0) {
        (void)unlinkat(fdTmp, szName, AT_REMOVEDIR);
    }
    return fd;
}

// Takes szName out of the private folder fdPriv: a folder back to "@tmp"
// (fdTmp) when its name there is free, anything else removed as root's own
// entry now.
void TakeOut(int fdPriv, int fdTmp, const char *szName)
{
    struct stat st;
    if (fstatat(fdPriv, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode) ? renameat2(fdPriv, szName, fdTmp, szName, RENAME_NOREPLACE) != 0
                            : unlinkat(fdPriv, szName, 0) != 0) {
        ORVA_LOG("Failed to take %s out of root's folder, errno=%d/%m", szName, errno);
    }
}

}  // namespace

extern "C" int ShareTmpStagedPlace(int fdTmp, const char *szName, const struct stat *pstTmp,
                                   const struct stat *pstStaged, int fdTo, const char *szTo, struct stat *pSt)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && szTo != nullptr && pstTmp != nullptr && pSt != nullptr, -1);
    // The staged folder may be another's (kept with its source's owner),
    // who may swap it right before root's move: it is looked at where no
    // one else reaches, and only a folder, the one staged, goes on.
    char szPriv[64];
    const int fdPriv = PrivateOpen(fdTmp, szPriv, sizeof(szPriv));
    if (fdPriv < 0) {
        return -1;
    }
    int fd = -1, err = 0;
    if (renameat(fdTmp, szName, fdPriv, szName) != 0) {
        err = errno;
    } else if ((fd = ShareTmpStagedOpen(fdPriv, szName, pstTmp, pstStaged, pSt)) < 0) {
        err = errno;
        TakeOut(fdPriv, fdTmp, szName);
    } else if (renameat2(fdPriv, szName, fdTo, szTo, RENAME_NOREPLACE) != 0) {
        // Never over anything, not even an empty folder: what stands there
        // is its owner's.
        err = errno;
        close(fd);
        fd = -1;
        TakeOut(fdPriv, fdTmp, szName);
    }
    close(fdPriv);
    if (unlinkat(fdTmp, szPriv, AT_REMOVEDIR) != 0) {
        ORVA_LOG("Failed to remove root's folder %s, errno=%d/%m", szPriv, errno);
    }
    errno = err;
    return fd;
}
