#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy_internal.h"
#include "orva/errcheck.h"
#include "orva/share.h"

namespace {

// Closes the descriptors it holds when the move ends.
struct Fds {
    int tmp = -1;
    int staged = -1;
    int dst = -1;
    ~Fds()
    {
        for (int fd : {tmp, staged, dst}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

// Whether the folder open at fd is the one expected: on the staging
// folder's file system, and the very copy staged when that is known.
bool IsStaged(int fd, const struct stat &stTmp, const struct stat *pstStaged, struct stat *pSt)
{
    return fstat(fd, pSt) == 0 && S_ISDIR(pSt->st_mode) && pSt->st_dev == stTmp.st_dev &&
           (pstStaged == nullptr || (pSt->st_dev == pstStaged->st_dev && pSt->st_ino == pstStaged->st_ino));
}

}  // namespace

namespace orvacopy {

int DirFromTmp(const char *szSrc, const char *szDst, int fKeepSource, const struct stat *pstStaged)
{
    if (szSrc == nullptr || szDst == nullptr || szSrc[0] == '\0' || szDst[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Parameters error.");
        return -1;
    }
    char szParent[kPath], szName[kPath], szTmp[kPath], szStaged[kPath];
    if (ParentOf(szDst, szParent, sizeof(szParent)) != 0 || LastOf(szDst, szName, sizeof(szName)) != 0 ||
        snprintf(szTmp, sizeof(szTmp), "%s/@tmp", szParent) >= kPath ||
        snprintf(szStaged, sizeof(szStaged), "%s/%s", szTmp, szName) >= kPath) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        return -1;
    }
    // Others may write the folders around the copy: only root's own "@tmp"
    // and the folder staged there are taken, never what stands at a name.
    Fds fds;
    struct stat stTmp, stStaged, st;
    fds.tmp = ShareTmpDirOpen(szTmp, 0);
    if (fds.tmp >= 0 && fstat(fds.tmp, &stTmp) == 0) {
        fds.staged = openat(fds.tmp, szName, kStagedOpen);
    }
    if (fds.staged < 0 || !IsStaged(fds.staged, stTmp, pstStaged, &stStaged)) {
        ORVA_LOG("refused %s, not the copy staged there, errno=%d/%m", szStaged, errno);
        ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szStaged, szDst,
                 ORVA_ERR_COPY_FROM_TMP);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    bool fFailed = false;
    // A folder still at the destination would be replaced only when empty.
    if (SHAREIRemoveDir(szDst, 0) == -1 || lstat(szDst, &st) == 0) {
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        fFailed = true;
    } else if (renameat(fds.tmp, szName, AT_FDCWD, szDst) != 0) {
        ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m", szStaged, szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        fFailed = true;
    }
    if (fFailed) {
        (void)SHAREIRemoveDir(szStaged, 0);
        if (lstat(szStaged, &st) == 0) {
            ORVA_LOG("Failed to remove the dir which path = %s and type = [0]", szStaged);
        }
        return -1;
    }
    // The mode and the sync go to the folder moved, checked to stand at
    // the destination; the source stays unless it does.
    fds.dst = open(szDst, kStagedOpen);
    if (fds.dst < 0 || !IsStaged(fds.dst, stTmp, &stStaged, &st)) {
        ORVA_LOG("refused %s, not the copy moved there, errno=%d/%m", szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    if (fchmod(fds.dst, 0777) != 0) {
        ORVA_LOG("chmod(%s) (errno:%d %m)", szDst, errno);
    }
    if (!fKeepSource) {
        // The move into place must be on disk before the only other copy goes.
        if (syncfs(fds.dst) != 0) {
            ORVA_LOG("syncfs(%s) (errno:%d %m)", szDst, errno);
            ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
            return -1;
        }
        (void)SHAREIRemoveDir(szSrc, 0);
        if (lstat(szSrc, &st) == 0) {
            ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", szSrc);
        }
    }
    return 0;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirFromTmp(const char *szSrc, const char *szDst, int fKeepSource)
{
    return orvacopy::DirFromTmp(szSrc, szDst, fKeepSource, nullptr);
}
