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

namespace {

// Puts the destination back as it was before the move: the placed copy back
// to the staged path, the aside copy back to the destination.
void Undo(const char *szDst, const char *szStaged, const char *szAside, bool fPlaced)
{
    if (fPlaced && orvashmove::RenameWithEA(szDst, szStaged) != 0) {
        ORVA_LOG("Failed to move %s back to %s, errno=%d/%m", szDst, szStaged, errno);
        return;
    }
    if (szAside[0] != '\0' && orvashmove::RenameWithEA(szAside, szDst) != 0) {
        ORVA_LOG("Failed to move %s back to %s, errno=%d/%m; the old folder stays there", szAside, szDst, errno);
    }
}

}  // namespace

namespace orvashmove {

int FromTmp(const char *szSrc, const char *szDst, const struct stat *pstStaged)
{
    Names names;
    if (CheckPaths(szSrc, szDst, true, false, &names, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    // Nothing is moved aside unless there is a copy to take its place: the
    // folder staged in root's own "@tmp" (a link there would bring in a
    // folder from anywhere), never a link or a FIFO put at its name.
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
    // What stands at the destination is kept aside on its volume until the
    // copy is in place: it may be the only other copy of the data.
    char szAside[kPath] = "";
    if (lstat(szDst, &st) == 0) {
        if (AsideName(names.szTmp, names.szName, szAside, sizeof(szAside)) != 0 || RenameWithEA(szDst, szAside) != 0) {
            ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
            return -1;
        }
    }
    // Only the folder looked at above goes into place, looked at again
    // where no one else reaches it (the staged folder may be its owner's,
    // who may swap it right before the move).
    char szParent[kPath];
    const char *pSlash = strrchr(szDst, '/');
    snprintf(szParent, sizeof(szParent), "%.*s", static_cast<int>(pSlash - szDst), szDst);
    fdParent = open(szParent, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    fdDst = fdParent < 0 ? -1 : ShareTmpStagedPlace(fdTmp, names.szName, &stTmp, &stStaged, fdParent, pSlash + 1, &st);
    if (fdDst < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            ORVA_LOG("refused %s, not the copy moved there, errno=%d/%m", szDst, errno);
        } else {
            ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m", names.szStaged, szDst,
                     errno);
        }
        Undo(szDst, names.szStaged, szAside, false);
        ORVA_LOG("The copy stays at %s", names.szStaged);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    if (ORVAEARename(names.szStaged, szDst, -1, nullptr) != 0) {
        const uint32_t err = OLIBCErrGet();
        ORVA_LOG("Fail to move the EA of %s to %s.[0x%04X %s:%d]", names.szStaged, szDst, err, OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        // The share's attributes would be lost with the folder in place:
        // everything goes back as it was.
        Undo(szDst, names.szStaged, szAside, true);
        ORVA_LOG("The copy stays at %s", names.szStaged);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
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
    const bool fSameFolder = strcmp(szSrc, szDst) == 0;
    // The copy must be on disk before the old data goes.
    if ((szAside[0] != '\0' || !fSameFolder) && syncfs(fdDst) != 0) {
        ORVA_LOG("syncfs(%s) (errno:%d %m)", szDst, errno);
        Undo(szDst, names.szStaged, szAside, true);
        ORVA_LOG("The copy stays at %s", names.szStaged);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        return -1;
    }
    if (szAside[0] != '\0' && RemovePath(szAside) != 0) {
        ORVA_LOG("Failed to remove the dir which path=%s and type=[0]", szAside);
    }
    // A source entry goes only where the copy in place holds it whole.
    if (!fSameFolder && ORVACopyIRemoveMovedSource(szSrc, fdDst, ORVAGetFSType(szDst, 0) == ORVA_FS_VFAT) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace orvashmove

extern "C" int ShareMoveFromTmp(const char *szSrc, const char *szDst)
{
    return orvashmove::FromTmp(szSrc, szDst, nullptr);
}
