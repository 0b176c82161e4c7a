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

void RemoveDst(int fdDir, const char *szName, const char *szDst)
{
    if (unlinkat(fdDir, szName, 0) != 0 && errno != ENOENT) {
        ORVA_LOG("remove dst: [%s] error(%d)%m", szDst, errno);
    }
}

// Step 3: a move by rename. 0 or -1 when done, 1 to go on with a copy.
// Only fReplace (an existing destination to be overwritten) lets the rename
// take the place of what stands at the destination: anything saved there
// meanwhile is met as an existing destination, by the copy.
int MoveByRename(const orvacopy::At &src, const orvacopy::At &dst, const ORVACOPYOPT *pOpt, int srcType,
                 int dstType, int fIndex, bool fReplace)
{
    // The entry moved is held from before the rename: its owner is changed
    // through it, once it is proven the one at the new name, never by the
    // name, which a writer of the folder may give to another file (a hard
    // link of root's) the moment it arrives. O_PATH: a link itself.
    const int fdHeld = openat(src.fdDir, src.szName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat stHeld;
    if (fdHeld < 0 || fstat(fdHeld, &stHeld) != 0) {
        const int err = errno;
        if (fdHeld >= 0) {
            close(fdHeld);
        }
        ORVA_LOG("failed to check [%s] [(%d)%m]", src.szPath, err);
        ORVA_ERR_SET(err == ENOENT ? ORVA_ERR_COPY_VANISHED : err == EACCES ? ORVA_ERR_PERMISSION : ORVA_ERR_COPY_OTHER);
        return -1;
    }
    orva::ScopeExit closeHeld([fdHeld] { close(fdHeld); });
    if (orvacopy::NotTheirs(&stHeld, pOpt, srcType, dstType)) {
        ORVA_LOG("not moved: [%s] has another name and is not the account's", src.szPath);
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return -1;
    }
    if (renameat2(src.fdDir, src.szName, dst.fdDir, dst.szName, fReplace ? 0 : RENAME_NOREPLACE) != 0) {
        const int err = errno;
        switch (err) {
        case EXDEV:
        case EEXIST:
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
            ORVA_LOG("rename [%s] to [%s] fail (%d)%m", src.szPath, dst.szPath, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            break;
        }
        return -1;
    }
    // A file goes with its attribute data or not at all: the rename is
    // undone (never over a name saved meanwhile) when the data stays.
    if (orvacopy::EACopy(src, dst, pOpt, true, srcType, dstType, fIndex) != 0) {
        ORVA_LOG("attribute data not whole at [%s]", dst.szPath);
        if (renameat2(dst.fdDir, dst.szName, src.fdDir, src.szName, RENAME_NOREPLACE) != 0) {
            ORVA_LOG("failed to rename [%s] back to [%s], reason=[(%d)%m]", dst.szPath, src.szPath, errno);
        }
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        return -1;
    }
    struct stat st;
    if (fstatat(dst.fdDir, dst.szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ORVA_LOG("failed to get size of [%s], reason=[(%d)%m]", dst.szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    if (!SameFile(st, stHeld)) {
        ORVA_LOG("[%s] is not the entry moved there: left as it is", dst.szPath);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        return -1;
    }
    if (srcType != ORVA_FS_VFAT && pOpt != nullptr && pOpt->fKeepOwner == 0) {
        orvacopy::SetOwner(fdHeld, &stHeld, pOpt, ORVA_SRC, __LINE__);
    }
    if (pOpt != nullptr && pOpt->pfnProgress != nullptr) {
        pOpt->pfnProgress(static_cast<uint64_t>(st.st_size), 0);
    }
    return 0;
}

// A move's source once copied whole: removed only when it is the very file
// read (pstRead), unchanged since; anything else stays, told. A call's top
// (named by its path) is taken in its folder.
void RemoveMoved(const orvacopy::At &src, const struct stat *pstRead, const ORVACOPYOPT *pOpt, orvacopy::Run *pRun)
{
    int fdDir = src.fdDir;
    const char *szName = src.szName;
    char szParent[orvacopy::kPath], szLast[orvacopy::kPath];
    if (fdDir == AT_FDCWD) {
        if (orvacopy::ParentOf(src.szPath, szParent, sizeof(szParent)) != 0 ||
            orvacopy::LastOf(src.szPath, szLast, sizeof(szLast)) != 0 ||
            (fdDir = open(szParent, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            fdDir = -1;
        }
        szName = szLast;
    }
    const int rc = fdDir < 0 ? -1 : OLIBCFileRemoveIfSame(fdDir, szName, pstRead, &pRun->aside);
    const int err = errno;
    if (fdDir >= 0 && src.fdDir == AT_FDCWD) {
        close(fdDir);
    }
    if (rc == 0 || (rc == 1 && err == ENOENT)) {
        return;  // removed, or gone meanwhile: nothing of it here to keep
    }
    errno = err;
    if (rc == 1) {
        ORVA_LOG("kept [%s]: not the file copied, or changed since", src.szPath);
    } else {
        ORVA_LOG("failed to remove(%s), reason=[(%d)%m]", src.szPath, err);
    }
    ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
    pRun->fFailed = true;
    if (pOpt->pfnError != nullptr) {
        pOpt->pfnError(src.szPath, OLIBCErrGet());
    }
}

bool Unchanged(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// ORVACopyFile's last step: inheritance enforced on what the call left at
// dst, opened in its held folder, never through a link; pstCopy (when
// known) is the very file written, so that nothing put there since is
// changed instead.
void EnforceInherit(const orvacopy::At &dst, const struct stat *pstCopy)
{
    const int fd = openat(dst.fdDir, dst.szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (pstCopy != nullptr && !SameFile(st, *pstCopy)) ||
        orvacopy::AclTool("-enforce-inherit", &fd, 1) < 0) {
        ORVA_LOG("Failed to enforce ACL inheritance into [%s]", dst.szPath);
    }
    if (fd >= 0) {
        close(fd);
    }
}

}  // namespace

namespace orvacopy {

int FileCopy(const At &src, const At &dstIn, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex,
             bool fEntry, Run *pRun, Written *pWritten)
{
    ORVA_CHECK_ARG_QUIET(src.szName != nullptr && dstIn.szName != nullptr, -1);
    const bool fMove = pOpt != nullptr && pOpt->fMove != 0;
    const bool fOverwrite = pOpt != nullptr && pOpt->fOverwrite != 0;
    const char *const szSrc = src.szPath;
    int fdSrc = -1;
    int fdDst = -1;
    bool fCopied = false;     // bytes copied whole: a move may remove the source
    bool fCancelled = false;  // the byte copy saw a cancel
    char szDstBuf[kPath], szNameBuf[kPath];
    At dst = dstIn;
    struct stat stSrc;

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
            } else {
                RemoveMoved(src, &stSrc, pOpt, pRun);
            }
        }
        return result;
    };

    if (srcType == -1) {
        srcType = FsType(szSrc, ORVA_SRC, __LINE__);
        if (srcType == -1) {
            return finish(-1);
        }
    }
    if (fMove) {
        struct stat stS, stD;
        const bool fDstThere = fstatat(dst.fdDir, dst.szName, &stD, AT_SYMLINK_NOFOLLOW) == 0;
        if (fDstThere && (!fOverwrite || (fstatat(src.fdDir, src.szName, &stS, AT_SYMLINK_NOFOLLOW) == 0 &&
                                          SameFile(stS, stD)))) {
            return finish(0);  // left alone: an existing destination, or the source itself
        }
        if (pWritten == nullptr || !pWritten->Has(dst.szName)) {
            int rc = MoveByRename(src, dst, pOpt, srcType, dstType, fIndex, fDstThere);
            if (rc <= 0) {
                if (rc == 0 && pWritten != nullptr) {
                    pWritten->Add(dst.szName);
                }
                if (rc == 0 && !fEntry && pRun->fTopSteps && pOpt->fEnforceACLInherit != 0) {
                    EnforceInherit(dst, nullptr);
                }
                return finish(rc);
            }
        }
    }
    if (dstType == -1) {
        char szParent[kPath];
        if (ParentOf(dst.szPath, szParent, sizeof(szParent)) != 0) {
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
        if (ORVACopyStrReplaceFATReservedChar(dst.szPath, szDstBuf, sizeof(szDstBuf)) != 0 ||
            LastOf(szDstBuf, szNameBuf, sizeof(szNameBuf)) != 0) {
            ORVA_LOG("failed to replace FAT filename = %s, reason=[0x%04X]", dst.szPath, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            return finish(-1);
        }
        dst.szPath = szDstBuf;
        dst.szName = szNameBuf;
    }
    // O_NONBLOCK: a FIFO put in place of the file must not hang the copy.
    fdSrc = openat(src.fdDir, src.szName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (fEntry ? O_NOFOLLOW : 0));
    if (fdSrc < 0 || fstat(fdSrc, &stSrc) != 0 || !S_ISREG(stSrc.st_mode)) {
        int err = errno;
        if (fdSrc >= 0) {
            err = S_ISDIR(stSrc.st_mode) ? EISDIR : EINVAL;
            close(fdSrc);
            fdSrc = -1;
        } else {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
        }
        if (err == EACCES) {
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        } else {
            errno = err;
            ORVA_LOG("failed to check [%s] [(%d)%m]", szSrc, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        return finish(-1);
    }
    const uint64_t cbSize = static_cast<uint64_t>(stSrc.st_size);

    // Everything that can refuse the copy comes before the destination is
    // opened: a refusal must never have emptied an old destination.
    struct stat stOld;
    const bool fOld = fstatat(dst.fdDir, dst.szName, &stOld, AT_SYMLINK_NOFOLLOW) == 0;
    if (fOld && SameFile(stOld, stSrc)) {
        return finish(0);
    }
    if (NotTheirs(&stSrc, pOpt, srcType, dstType)) {
        ORVA_LOG("not copied: [%s] has another name and is not the account's", szSrc);
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return finish(-1);
    }
    if (fFat && cbSize >= ORVA_COPY_FAT_MAX_SIZE) {
        ORVA_ERR_SET(ORVA_ERR_COPY_FAT_TOO_LARGE);
        return finish(-1);
    }
    if (cbSize > ORVA_COPY_SPACE_CHECK_SIZE) {
        struct statfs sfs;
        const int fdFs = dst.fdDir == AT_FDCWD ? -1 : dst.fdDir;
        char szParent[kPath];
        if ((fdFs >= 0 ? fstatfs(fdFs, &sfs)
                       : (ParentOf(dst.szPath, szParent, sizeof(szParent)) != 0 ? -1 : statfs(szParent, &sfs))) != 0) {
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

    // A name this very copy wrote in the folder (two source names giving one
    // FAT name) is never written over: that would lose the first one.
    const bool fClash = pWritten != nullptr && pWritten->Has(dst.szName);
    bool fRenamed = false;
    for (;;) {
        // Never through a planted link; O_NONBLOCK: a FIFO answers at once.
        const bool fExcl = !fOverwrite || (fClash && !fRenamed);
        fdDst = openat(dst.fdDir, dst.szName,
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (fExcl ? O_EXCL : 0),
                       stSrc.st_mode & 0777);
        if (fdDst >= 0) {
            break;
        }
        const int err = errno;
        if (err == EEXIST) {
            if (pOpt == nullptr || pOpt->pfnNewName == nullptr) {
                if (fClash) {
                    ORVA_LOG("name taken by another entry of this copy, kept: [%s]", szSrc);
                    ORVA_ERR_SET(ORVA_ERR_COPY_NO_FREE_NAME);
                    return finish(-1);
                }
                return finish(0);
            }
            char szNew[kPath], szParentNew[kPath], szParent[kPath];
            if (fRenamed || pOpt->pfnNewName(dst.szPath, szNew, kPath) != 0 || memchr(szNew, '\0', kPath) == nullptr ||
                ParentOf(szNew, szParentNew, sizeof(szParentNew)) != 0 ||
                ParentOf(dst.szPath, szParent, sizeof(szParent)) != 0 || strcmp(szParent, szParentNew) != 0 ||
                LastOf(szNew, szNameBuf, sizeof(szNameBuf)) != 0) {
                ORVA_ERR_SET(ORVA_ERR_COPY_NO_FREE_NAME);
                return finish(-1);
            }
            // Only the new name's last component counts: it goes in the
            // folder held.
            strcpy(szDstBuf, szNew);
            dst.szPath = szDstBuf;
            dst.szName = szNameBuf;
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
            ORVA_LOG("open dst: [%s] is not a regular file [(%d)%m]", dst.szPath, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        return finish(-1);
    }
    if (pWritten != nullptr) {
        pWritten->Add(dst.szName);
    }
    struct stat stDst;
    if (fstat(fdDst, &stDst) != 0 || !S_ISREG(stDst.st_mode)) {
        ORVA_LOG("open dst: [%s] is not a regular file [(%d)%m]", dst.szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        return finish(-1);
    }
    if (SameFile(stDst, stSrc)) {
        return finish(0);  // the source itself (or its hard link): never emptied
    }
    if (NotTheirsToRewrite(&stDst, &stSrc, pOpt, dstType)) {
        ORVA_LOG("not written over: [%s] has another name and is not the account's", dst.szPath);
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return finish(-1);
    }
    if (fOverwrite && ftruncate(fdDst, 0) != 0) {
        ORVA_LOG("open dst: [%s] is not a regular file [(%d)%m]", dst.szPath, errno);
        WriteSideFailed(errno);
        return finish(-1);
    }

    if (ORVACopyFileCopyFd(fdSrc, fdDst, cbSize, pOpt != nullptr ? pOpt->pfnProgress : nullptr,
                           pOpt != nullptr ? pOpt->pfnCancel : nullptr) != 0) {
        fCancelled = OLIBCErrGet() == ORVA_ERR_COPY_CANCELLED;
        RemoveDst(dst.fdDir, dst.szName, dst.szPath);
        return finish(fCancelled ? 0 : -1);
    }

    if (!fFat) {
        SetOwner(fdDst, &stSrc, pOpt, ORVA_SRC, __LINE__);
    }
    SetSmbBits(fdDst, ORVASmbAttrGet(&stSrc), dst.szPath, LOG_DEBUG, ORVA_SRC, __LINE__);
    // Whole seconds: on the appliance the words beside the seconds are the
    // SMB bits and the fourth stamp, not nanoseconds.
    const struct timespec times[2] = {{stSrc.st_atime, 0}, {stSrc.st_mtime, 0}};
    if (futimens(fdDst, times) != 0) {
        ORVA_LOG("utime(%s) (errno:%d %m)", dst.szPath, errno);
    }
    SetTime4(fdDst, dst.szPath, &stSrc, ORVA_SRC, __LINE__);
    if (pOpt != nullptr && pOpt->fCopyACL != 0) {
        CopyAcl(fdSrc, fdDst, szSrc, dst.szPath, ORVA_SRC, __LINE__);
    }
    // A move removes the only other copy of the data: the copy must be on
    // disk first. A failed close can lose written data on any copy.
    if (fMove && fsync(fdDst) != 0) {
        const int err = errno;
        ORVA_LOG("fsync(%s) (errno:%d %m)", dst.szPath, err);
        WriteSideFailed(err);
        RemoveDst(dst.fdDir, dst.szName, dst.szPath);
        return finish(-1);
    }
    const int rcClose = close(fdDst);
    fdDst = -1;
    if (rcClose != 0) {
        const int err = errno;
        ORVA_LOG("close(%s) (errno:%d %m)", dst.szPath, err);
        WriteSideFailed(err);
        RemoveDst(dst.fdDir, dst.szName, dst.szPath);
        return finish(-1);
    }
    // Only a whole copy: a source that grew or changed while it was copied
    // is no copy of it (a move keeps it).
    // A copy that is not whole fails a move's entry (its source stays); a
    // plain copy goes on, told and counted, so that no caller takes it for
    // the source.
    auto notWhole = [&] {
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        if (fMove) {
            return finish(-1);
        }
        pRun->fFailed = true;
        if (pOpt != nullptr && pOpt->pfnError != nullptr) {
            pOpt->pfnError(szSrc, OLIBCErrGet());
        }
        return finish(0);
    };
    struct stat stNow;
    if (fstat(fdSrc, &stNow) != 0 || !Unchanged(stNow, stSrc)) {
        ORVA_LOG("source changed during the copy: [%s]", szSrc);
        return notWhole();
    }
    if (EACopy(src, dst, pOpt, fMove, srcType, dstType, fIndex) != 0) {
        ORVA_LOG("attribute data not whole at [%s]", dst.szPath);
        return notWhole();
    }
    fCopied = true;
    if (!fEntry && pRun->fTopSteps) {
        // Only a source that stays and was copied whole is marked backed up.
        if (!fMove && pOpt->fClearArchiveBit != 0) {
            (void)ORVASmbArchiveClear(fdSrc);  // a file system without the bit refuses
        }
        if (pOpt->fEnforceACLInherit != 0) {
            EnforceInherit(dst, &stDst);
        }
    }
    return finish(0);
}

}  // namespace orvacopy

namespace orvacopy {

int TopFileCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int dstType, int fIndex,
                bool fTopSteps)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr, -1);
    auto told = [pOpt, szSrc] {
        if (pOpt != nullptr && pOpt->pfnError != nullptr) {
            pOpt->pfnError(szSrc, OLIBCErrGet());
        }
        return -1;
    };
    const int srcType = orvacopy::FsType(szSrc, ORVA_SRC, __LINE__);
    if (srcType == -1) {
        return told();
    }
    // The call's two paths are looked up once each: the source itself, the
    // destination's folder; all else goes by them.
    char szParent[orvacopy::kPath], szName[orvacopy::kPath];
    if (orvacopy::ParentOf(szDst, szParent, sizeof(szParent)) != 0 ||
        orvacopy::LastOf(szDst, szName, sizeof(szName)) != 0) {
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        return told();
    }
    const int fdDir = open(szParent, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fdDir < 0) {
        const int err = errno;
        if (dstType != -1 || orvacopy::FsType(szParent, ORVA_SRC, __LINE__) != -1) {
            ORVA_LOG("open dst: [%s] is not a regular file [(%d)%m]", szDst, err);
            ORVA_ERR_SET(err == EACCES ? ORVA_ERR_PERMISSION : ORVA_ERR_COPY_OTHER);
        }
        return told();
    }
    orvacopy::Run run;
    run.fTopSteps = fTopSteps && pOpt != nullptr;
    const int rc = orvacopy::FileCopy({AT_FDCWD, szSrc, szSrc}, {fdDir, szName, szDst}, pOpt, srcType, dstType, fIndex,
                                      false, &run, nullptr);
    close(fdDir);
    return rc;
}

}  // namespace orvacopy

extern "C" int ORVACopyIFileCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int dstType,
                                 int fIndex)
{
    return orvacopy::TopFileCopy(szSrc, szDst, pOpt, dstType, fIndex, false);
}
