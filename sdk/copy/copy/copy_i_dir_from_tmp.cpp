#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "copy_internal.h"
#include "orva/copy_fat_name.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/ownfile.h"
#include "orva/service.h"
#include "orva/share.h"
#include "orva/volume.h"

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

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
    int fdTmp = -1, fdStaged = -1, fdParent = -1, fdDst = -1;
    orva::ScopeExit closeFds([&] {
        for (int fd : {fdTmp, fdStaged, fdParent, fdDst}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    });
    struct stat stTmp, stStaged, st;
    fdTmp = ShareTmpDirOpen(szTmp, 0);
    if (fdTmp >= 0 && fstat(fdTmp, &stTmp) == 0) {
        fdStaged = ShareTmpStagedOpen(fdTmp, szName, &stTmp, pstStaged, &stStaged);
    }
    if (fdStaged < 0) {
        ORVA_LOG("refused %s, not the copy staged there, errno=%d/%m", szStaged, errno);
        ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, orvaerr=[0x%04X]", szStaged, szDst,
                 ORVA_ERR_COPY_FROM_TMP);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    const int dstType = FsType(szParent, ORVA_SRC, __LINE__);
    // Only the folder looked at above goes into place (the staged folder
    // may be its owner's, who may swap it right before the move), never
    // over anything: a folder there keeps what it holds (an earlier run's
    // copy may be the only one left of what its source removal took).
    int fMerged = 0;
    if (dstType < 0 || (fdParent = open(szParent, kDirFlags)) < 0 ||
        (fdDst = ORVACopyIPlaceStaged(fdTmp, szName, &stTmp, &stStaged, fdParent, szName, &st, &fMerged)) < 0) {
        ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m", szStaged, szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        // The source is whole: the staged copy is no only copy.
        ORVACopyIStagedRecordDrop(fdTmp, &stStaged);
        (void)SHAREIRemoveDir(szStaged, 0);
        if (lstat(szStaged, &st) == 0) {
            ORVA_LOG("Failed to remove the dir which path = %s and type = [0]", szStaged);
        }
        return -1;
    }
    // The share folder's own attribute data follows it; without it the
    // source keeps its own.
    const ORVAEANOTICE notice = {0, 0};
    const bool fEA = fMerged != 0 || ORVAEARename(szStaged, szDst, -1, &notice) == 0;
    if (!fEA) {
        ORVA_LOG("Fail to move the EA of %s to %s.[0x%04X %s:%d]", szStaged, szDst, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
    }
    if (fchmod(fdDst, 0777) != 0) {
        ORVA_LOG("chmod(%s) (errno:%d %m)", szDst, errno);
    }
    if (fKeepSource) {
        ORVACopyIStagedRecordDrop(fdTmp, &stStaged);
    } else {
        if (!fEA) {
            ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", szSrc);
            ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
            return -1;
        }
        // The move into place must be on disk before the only other copy goes.
        if (syncfs(fdDst) != 0) {
            ORVA_LOG("syncfs(%s) (errno:%d %m)", szDst, errno);
            ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
            return -1;
        }
        return ORVACopyIRemoveMovedSource(szSrc, szDst, fdDst, fdTmp, &stStaged);
    }
    return 0;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirFromTmp(const char *szSrc, const char *szDst, int fKeepSource)
{
    return orvacopy::DirFromTmp(szSrc, szDst, fKeepSource, nullptr);
}
