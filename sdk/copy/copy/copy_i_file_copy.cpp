#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>
#include <unistd.h>

#include "copy_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/smbattr.h"

namespace {

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A failed write-side call after the bytes (sync, close) and its code.
void WriteSideFailed(int err)
{
    if (err == EIO || err == EBADF) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
    } else if (err == ENOSPC) {
        ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
    } else if (err == EDQUOT) {
        ORVA_ERR_SET(ORVA_ERR_COPY_QUOTA);
    } else {
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
    }
}

void RemoveDst(const char *szDst)
{
    if (unlink(szDst) != 0 && errno != ENOENT) {
        ORVA_LOG("remove dst: [%s] error(%d)%m", szDst, errno);
    }
}

// Step 3: a move by rename. 0 or -1 when done, 1 to go on with a copy.
int MoveByRename(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex)
{
    if (rename(szSrc, szDst) != 0) {
        const int err = errno;
        switch (err) {
        case EXDEV:
            return 1;
        case EISDIR:
            ORVA_ERR_SET(ORVA_ERR_COPY_IS_DIR);
            break;
        case EACCES:
        case EROFS:
        case EPERM:
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
            break;
        case ENOENT:
            ORVA_ERR_SET(ORVA_ERR_COPY_VANISHED);
            break;
        case ENAMETOOLONG:
            ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
            break;
        default:
            ORVA_LOG("rename [%s] to [%s] fail (%d)%m", szSrc, szDst, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            break;
        }
        return -1;
    }
    struct stat st;
    if (lstat(szDst, &st) != 0) {
        ORVA_LOG("failed to get size of [%s], reason=[(%d)%m]", szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    if (srcType != ORVA_FS_VFAT && pOpt != nullptr && pOpt->fKeepOwner == 0 && geteuid() == 0) {
        const uid_t uid = pOpt->uidDefault != 0 ? pOpt->uidDefault : ORVA_COPY_DEFAULT_UID;
        const gid_t gid = pOpt->gidDefault != 0 ? pOpt->gidDefault : ORVA_COPY_DEFAULT_GID;
        // The moved name itself: a link is given the owner, not its target.
        if (lchown(szDst, uid, gid) != 0) {
            ORVA_LOG("failed to chown destination to uid=%u, gid=%u, errno=%d/%m", (unsigned)uid, (unsigned)gid,
                     errno);
        }
    }
    if (pOpt != nullptr && pOpt->pfnProgress != nullptr) {
        pOpt->pfnProgress(static_cast<uint64_t>(st.st_size), 0);
    }
    orvacopy::EACopy(szSrc, szDst, pOpt, srcType, dstType, fIndex);
    return 0;
}

}  // namespace

namespace orvacopy {

int FileCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int dstType, int fIndex, bool fEntry,
             Run *pRun)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr, -1);
    const bool fMove = pOpt != nullptr && pOpt->fMove != 0;
    const bool fOverwrite = pOpt != nullptr && pOpt->fOverwrite != 0;
    int fdSrc = -1;
    int fdDst = -1;
    bool fCopied = false;     // bytes copied whole: a move may remove the source
    bool fCancelled = false;  // the byte copy saw a cancel
    char szDstBuf[kPath];
    const char *szDstUse = szDst;

    auto finish = [&](int result) {
        if (result == -1 && pOpt != nullptr && pOpt->pfnError != nullptr) {
            pOpt->pfnError(szSrc, OLIBCErrGet());
        }
        if (fdDst >= 0) {
            close(fdDst);
        }
        if (fdSrc >= 0) {
            close(fdSrc);
        }
        if (fCancelled) {
            pRun->fCancelled = true;
        }
        if (fMove && fCopied && result == 0) {
            // A cancel now keeps this source, and stops a tree there.
            if (pOpt->pfnCancel != nullptr && pOpt->pfnCancel() != 0) {
                pRun->fCancelled = true;
            } else if (unlink(szSrc) != 0) {
                ORVA_LOG("failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
            }
        }
        return result;
    };

    const int srcType = FsType(szSrc, ORVA_SRC, __LINE__);
    if (srcType == -1) {
        return finish(-1);
    }
    if (fMove) {
        struct stat stS, stD;
        const bool fDstThere = lstat(szDst, &stD) == 0;
        if (fDstThere && (!fOverwrite || (lstat(szSrc, &stS) == 0 && SameFile(stS, stD)))) {
            return finish(0);  // left alone: an existing destination, or the source itself
        }
        int rc = MoveByRename(szSrc, szDst, pOpt, srcType, dstType, fIndex);
        if (rc <= 0) {
            return finish(rc);
        }
    }
    if (dstType == -1) {
        char szParent[kPath];
        if (ParentOf(szDst, szParent, sizeof(szParent)) != 0) {
            ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
            return finish(-1);
        }
        dstType = FsType(szParent, ORVA_SRC, __LINE__);
        if (dstType == -1) {
            return finish(-1);
        }
    }
    const bool fFat = dstType == ORVA_FS_VFAT;
    if (fFat) {
        if (ORVACopyStrReplaceFATReservedChar(szDst, szDstBuf, sizeof(szDstBuf)) != 0) {
            ORVA_LOG("failed to replace FAT filename = %s, reason=[0x%04X]", szDst, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            return finish(-1);
        }
        szDstUse = szDstBuf;
    }
    struct stat stSrc;
    // O_NONBLOCK: a FIFO put in place of the file must not hang the copy.
    fdSrc = ORVACopyOpenAndCheckIsRegular(szSrc, O_RDONLY | O_NONBLOCK | (fEntry ? O_NOFOLLOW : 0), 0644, &stSrc);
    if (fdSrc < 0) {
        if (errno == EACCES) {
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        } else {
            ORVA_LOG("failed to check [%s] [(%d)%m]", szSrc, errno);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        return finish(-1);
    }
    const uint64_t cbSize = static_cast<uint64_t>(stSrc.st_size);

    // Everything that can refuse the copy comes before the destination is
    // opened: a refusal must never have emptied an old destination.
    struct stat stOld;
    const bool fOld = lstat(szDstUse, &stOld) == 0;
    if (fOld && SameFile(stOld, stSrc)) {
        return finish(0);
    }
    if (fFat && cbSize >= ORVA_COPY_FAT_MAX_SIZE) {
        ORVA_ERR_SET(ORVA_ERR_COPY_FAT_TOO_LARGE);
        return finish(-1);
    }
    if (cbSize > ORVA_COPY_SPACE_CHECK_SIZE) {
        char szParent[kPath];
        struct statfs sfs;
        if (ParentOf(szDstUse, szParent, sizeof(szParent)) != 0 || statfs(szParent, &sfs) != 0) {
            ORVA_LOG("fstatfs failed. errno=%d/%m", errno);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            return finish(-1);
        }
        uint64_t cbFree = static_cast<uint64_t>(sfs.f_bavail) * static_cast<uint64_t>(sfs.f_bsize);
        if (fOld && fOverwrite && S_ISREG(stOld.st_mode)) {
            cbFree += static_cast<uint64_t>(stOld.st_blocks) * 512;  // freed by the rewrite
        }
        if (cbSize > cbFree) {
            ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
            return finish(-1);
        }
    }

    bool fRenamed = false;
    for (;;) {
        // Never through a planted link; O_NONBLOCK: a FIFO answers at once.
        fdDst = open(szDstUse, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (fOverwrite ? 0 : O_EXCL),
                     stSrc.st_mode & 0777);
        if (fdDst >= 0) {
            break;
        }
        const int err = errno;
        if (err == EEXIST) {
            if (pOpt == nullptr || pOpt->pfnNewName == nullptr) {
                return finish(0);
            }
            char szNew[kPath];
            if (fRenamed || pOpt->pfnNewName(szDstUse, szNew, kPath) != 0 || memchr(szNew, '\0', kPath) == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_COPY_NO_FREE_NAME);
                return finish(-1);
            }
            strcpy(szDstBuf, szNew);
            szDstUse = szDstBuf;
            fRenamed = true;
            continue;
        }
        if (err == EISDIR) {
            ORVA_ERR_SET(ORVA_ERR_COPY_IS_DIR);
        } else if (err == EPERM || err == EACCES) {
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        } else if (err == ENAMETOOLONG) {
            ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        } else if (err == EROFS) {
            ORVA_ERR_SET(ORVA_ERR_READ_ONLY_FS);
        } else {
            ORVA_LOG("open dst: [%s] is not a regular file [(%d)%m]", szDstUse, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        return finish(-1);
    }
    struct stat stDst;
    if (fstat(fdDst, &stDst) != 0 || !S_ISREG(stDst.st_mode)) {
        ORVA_LOG("open dst: [%s] is not a regular file [(%d)%m]", szDstUse, errno);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        return finish(-1);
    }
    if (SameFile(stDst, stSrc)) {
        return finish(0);  // the source itself (or its hard link): never emptied
    }
    if (fOverwrite && ftruncate(fdDst, 0) != 0) {
        ORVA_LOG("open dst: [%s] is not a regular file [(%d)%m]", szDstUse, errno);
        WriteSideFailed(errno);
        return finish(-1);
    }

    if (ORVACopyFileCopyFd(fdSrc, fdDst, cbSize, pOpt != nullptr ? pOpt->pfnProgress : nullptr,
                           pOpt != nullptr ? pOpt->pfnCancel : nullptr) != 0) {
        fCancelled = OLIBCErrGet() == ORVA_ERR_COPY_CANCELLED;
        RemoveDst(szDstUse);
        return finish(fCancelled ? 0 : -1);
    }

    if (!fFat) {
        SetOwner(fdDst, &stSrc, pOpt, ORVA_SRC, __LINE__);
    }
    SetSmbBits(fdDst, ORVASmbAttrGet(&stSrc), szDstUse, LOG_DEBUG, ORVA_SRC, __LINE__);
    // Whole seconds: on the appliance the words beside the seconds are the
    // SMB bits and the fourth stamp, not nanoseconds.
    const struct timespec times[2] = {{stSrc.st_atime, 0}, {stSrc.st_mtime, 0}};
    if (futimens(fdDst, times) != 0) {
        ORVA_LOG("utime(%s) (errno:%d %m)", szDstUse, errno);
    }
    SetTime4(szDstUse, &stSrc, ORVA_SRC, __LINE__);
    if (pOpt != nullptr && pOpt->fCopyACL != 0) {
        CopyAcl(szSrc, szDstUse, ORVA_SRC, __LINE__);
    }
    // A move removes the only other copy of the data: the copy must be on
    // disk first. A failed close can lose written data on any copy.
    if (fMove && fsync(fdDst) != 0) {
        const int err = errno;
        ORVA_LOG("fsync(%s) (errno:%d %m)", szDstUse, err);
        WriteSideFailed(err);
        RemoveDst(szDstUse);
        return finish(-1);
    }
    const int rcClose = close(fdDst);
    fdDst = -1;
    if (rcClose != 0) {
        const int err = errno;
        ORVA_LOG("close(%s) (errno:%d %m)", szDstUse, err);
        WriteSideFailed(err);
        RemoveDst(szDstUse);
        return finish(-1);
    }
    EACopy(szSrc, szDstUse, pOpt, srcType, dstType, fIndex);
    fCopied = true;
    return finish(0);
}

}  // namespace orvacopy

extern "C" int ORVACopyIFileCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int dstType,
                                 int fIndex)
{
    orvacopy::Run run;
    return orvacopy::FileCopy(szSrc, szDst, pOpt, dstType, fIndex, false, &run);
}
