#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/copy.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/share.h"
#include "orva/share_move.h"
#include "share_move_internal.h"

namespace orvashmove {

int FromTmp(const char *szSrc, const char *szDst, const struct stat *pstStaged, bool *pfPlaced)
{
    if (pfPlaced != nullptr) {
        *pfPlaced = false;
    }
    Names names;
    if (CheckPaths(szSrc, szDst, true, false, &names, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    // Nothing is moved unless there is a copy to go into place: the folder
    // staged in root's own "@tmp" (a link there would bring in a folder
    // from anywhere), never a link or a FIFO put at its name.
    int fdTmp = -1, fdStaged = -1, fdParent = -1, fdDst = -1;
    orva::ScopeExit closeFds([&] {
        for (int fd : {fdTmp, fdStaged, fdParent, fdDst}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    });
    struct stat stTmp, stStaged, st;
    fdTmp = ShareTmpDirOpen(names.szTmp, 0);
    if (fdTmp >= 0 && fstat(fdTmp, &stTmp) == 0) {
        fdStaged = ShareTmpStagedOpen(fdTmp, names.szName, &stTmp, pstStaged, &stStaged);
    }
    if (fdStaged < 0) {
        const int err = errno == ELOOP ? ENOTDIR : errno;
        errno = err;
        ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m", names.szStaged, szDst, err);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    const bool fMysql = strcmp(names.szName, "mysql") == 0 && strstr(szDst, "@database") != nullptr;
    if (fMysql && ShareMoveParentDirMake(szDst, names.szName) != 0) {
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    // Only the folder looked at above goes into place, looked at again
    // where no one else reaches it (the staged folder may be its owner's,
    // who may swap it right before the move), and never over anything: a
    // folder at the destination keeps what it holds (it may be the only
    // copy: an earlier run's, whose source removal was cut short, or the
    // source itself).
    char szParent[kPath];
    const char *pSlash = strrchr(szDst, '/');
    snprintf(szParent, sizeof(szParent), "%.*s", static_cast<int>(pSlash - szDst), szDst);
    fdParent = open(szParent, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int fMerged = 0;
    fdDst = fdParent < 0 ? -1
                         : ORVACopyIPlaceStaged(fdTmp, names.szName, &stTmp, &stStaged, fdParent, pSlash + 1, &st,
                                                &fMerged);
    if (fdDst < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            ORVA_LOG("refused %s, not the copy moved there, errno=%d/%m", szDst, errno);
        } else {
            ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m", names.szStaged, szDst,
                     errno);
        }
        ORVA_LOG("The copy stays at %s", names.szStaged);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    if (pfPlaced != nullptr) {
        *pfPlaced = true;
    }
    // The share's attributes would be lost with the folder in place: the
    // source stays whole without them.
    bool fEA = true;
    if (fMerged == 0 && ORVAEARename(names.szStaged, szDst, -1, nullptr) != 0) {
        ORVA_LOG("Fail to move the EA of %s to %s.[0x%04X %s:%d]", names.szStaged, szDst, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        fEA = false;
    }
    if (fMysql) {
        (void)fchmod(fdDst, 0700);
    } else {
        (void)fchmod(fdDst, 0777);
        // The tool is given the folder placed, never the name, which others
        // may write around.
        const int fdSrc = open(szSrc, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int rgFd[2] = {fdSrc, fdDst};
        if (fdSrc < 0 || ORVACopyIAclTool("-copy", rgFd, 2) != 0) {
            ORVA_LOG("Failed to copy ACL from [%s] to [%s]", szSrc, szDst);
        }
        if (fdSrc >= 0) {
            close(fdSrc);
        }
    }
    syslog(LOG_DEBUG, "%s:%d [%s][%s]", ORVA_SRC, __LINE__, szSrc, szDst);
    if (strcmp(szSrc, szDst) == 0) {
        ORVACopyIStagedRecordDrop(fdTmp, &stStaged);
        if (fMerged == 2) {
            ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
            return -1;
        }
        return 0;
    }
    // The copy must be on disk before the old data goes.
    if (!fEA || syncfs(fdDst) != 0) {
        if (fEA) {
            ORVA_LOG("syncfs(%s) (errno:%d %m)", szDst, errno);
        }
        ORVA_LOG("Failed to remove the dir which path=%s and type=[0]", szSrc);
        ORVACopyIStagedRecordDrop(fdTmp, &stStaged);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    // A source entry goes only where its copy arrived, unchanged since.
    return ORVACopyIRemoveMovedSource(szSrc, szDst, fdDst, fdTmp, &stStaged) == 0 ? 0 : -1;
}

}  // namespace orvashmove

extern "C" int ShareMoveFromTmp(const char *szSrc, const char *szDst)
{
    return orvashmove::FromTmp(szSrc, szDst, nullptr);
}
