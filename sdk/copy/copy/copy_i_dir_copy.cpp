#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "copy_internal.h"
#include "orva/backup_r2r.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/smbattr.h"

namespace {

void Told(const ORVACOPYOPT *pOpt, const char *szPath)
{
    if (pOpt != nullptr && pOpt->pfnError != nullptr) {
        pOpt->pfnError(szPath, OLIBCErrGet());
    }
}

// Step 2: a move by rename. 0 or -1 when done, 1 to go on with a copy.
int MoveByRename(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex)
{
    if (rename(szSrc, szDst) != 0) {
        const int err = errno;
        if (err == EXDEV || err == EBUSY || err == ENOTEMPTY || err == EEXIST) {
            return 1;
        }
        if (err == EACCES || err == EROFS || err == EPERM || err == ENOENT) {
            ORVA_LOG("rename fail from(%s) to(%s) reason[(%d)%m]", szSrc, szDst, err);
            ORVA_ERR_SET(err == ENOENT ? ORVA_ERR_COPY_VANISHED : ORVA_ERR_PERMISSION);
        } else {
            ORVA_LOG("rename [%s] to [%s] fail reason[(%d)%m]", szSrc, szDst, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        return -1;
    }
    struct stat st;
    if (lstat(szDst, &st) != 0) {
        ORVA_LOG("failed to get size of [%s], reason=[(%d)%m]", szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    if (pOpt != nullptr && pOpt->pfnProgress != nullptr) {
        pOpt->pfnProgress(ORVAGetDirSize(szDst), 0);
    }
    orvacopy::EACopy(szSrc, szDst, pOpt, srcType, dstType, fIndex);
    return 0;
}

// Step 5: the destination folder made or found. 0, or -1 (recorded).
int MakeDest(const char *szDst, mode_t mode, bool fOverwrite, bool *pfExisted)
{
    if (mkdir(szDst, mode) == 0) {
        return 0;
    }
    const int err = errno;
    if (err == EEXIST) {
        *pfExisted = !fOverwrite;
        struct stat st;
        // lstat: a link planted in the folder's place is in the way, never
        // a road to write through.
        if (lstat(szDst, &st) != 0) {
            if (errno == ENOENT) {
                ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
            } else if (errno == EACCES) {
                ORVA_ERR_SET(ORVA_ERR_PERMISSION);
            } else {
                ORVA_LOG("failed to stat destination path = %s, reason=[(%d)%m]", szDst, errno);
                ORVA_ERR_SET(ORVA_ERR_STAT);
            }
            return -1;
        }
        if (!S_ISDIR(st.st_mode)) {
            ORVA_ERR_SET(ORVA_ERR_COPY_NOT_DIR);
            return -1;
        }
        return 0;
    }
    switch (err) {
    case EPERM:
    case EACCES:
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        break;
    case ENOENT:
        ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
        break;
    case ENOSPC:
        ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
        break;
    case ENAMETOOLONG:
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        break;
    case EDQUOT:
        ORVA_ERR_SET(ORVA_ERR_COPY_QUOTA);
        break;
    case EROFS:
        ORVA_ERR_SET(ORVA_ERR_READ_ONLY_FS);
        break;
    default:
        ORVA_LOG("failed to mkdir path = %s, reason=[(%d)/%m]", szDst, err);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        break;
    }
    return -1;
}

}  // namespace

namespace orvacopy {

int DirCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex,
            bool fEntry, Run *pRun)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr, -1);
    const bool fMove = pOpt != nullptr && pOpt->fMove != 0;
    const bool fStop = pOpt != nullptr && pOpt->fStopOnError != 0;
    if (fMove) {
        int rc = MoveByRename(szSrc, szDst, pOpt, srcType, dstType, fIndex);
        if (rc <= 0) {
            return rc;
        }
    }
    // A tree's folders are opened without following links; the times are
    // those the folder had before anything was taken out of it.
    int fdSrc = open(szSrc, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (fEntry ? O_NOFOLLOW : 0));
    DIR *pDir = fdSrc >= 0 ? fdopendir(fdSrc) : nullptr;
    if (pDir == nullptr) {
        const int err = errno;
        if (fdSrc >= 0) {
            close(fdSrc);
        }
        if (err == EACCES) {
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        } else if (err == ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_COPY_VANISHED);
        } else {
            ORVA_LOG("failed to opendir: source dir name = %s, reason=[(%d)%m]", szSrc, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        Told(pOpt, szSrc);
        return -1;
    }
    int fdDst = -1;
    orva::ScopeExit closeBoth([&] {
        closedir(pDir);
        if (fdDst >= 0) {
            close(fdDst);
        }
    });
    struct stat stSrc;
    if (fstat(fdSrc, &stSrc) != 0) {
        const int err = errno;
        ORVA_LOG("failed to stat source path = %s, reason=[(%d)%m]", szSrc, err);
        ORVA_ERR_SET(err == EACCES ? ORVA_ERR_PERMISSION : err == ENOENT ? ORVA_ERR_COPY_VANISHED : ORVA_ERR_STAT);
        return -1;
    }
    char szDstBuf[kPath];
    const bool fFat = dstType == ORVA_FS_VFAT;
    if (fFat) {
        if (ORVACopyStrReplaceFATReservedChar(szDst, szDstBuf, sizeof(szDstBuf)) != 0) {
            ORVA_LOG("failed to replace FAT filename=[%s], reason=[0x%04X]", szDst, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            return -1;
        }
        szDst = szDstBuf;
    }
    bool fExisted = false;
    if (MakeDest(szDst, stSrc.st_mode & 0777, pOpt != nullptr && pOpt->fOverwrite != 0, &fExisted) != 0) {
        Told(pOpt, szDst);
        return -1;
    }

    for (;;) {
        errno = 0;
        struct dirent *pEnt = readdir(pDir);
        if (pEnt == nullptr) {
            break;
        }
        const char *szName = pEnt->d_name;
        if (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0 || strncmp(szName, "._", 2) == 0) {
            continue;
        }
        const int hidden = ORVAEAIsHiddenDir(szName);
        if (hidden == 1) {
            continue;
        }
        if (pRun->fCancelled || (pOpt != nullptr && pOpt->pfnCancel != nullptr && pOpt->pfnCancel() != 0)) {
            pRun->fCancelled = true;
            break;
        }
        char szFrom[kPath], szTo[kPath];
        int rc = 0;
        if (hidden != 0) {
            rc = -1;  // the name could not be judged: not taken, and not passed over silently
        } else if (snprintf(szFrom, sizeof(szFrom), "%s/%s", szSrc, szName) >= kPath ||
                   snprintf(szTo, sizeof(szTo), "%s/%s", szDst, szName) >= kPath) {
            // Never cut: a cut name is another file.
            ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
            Told(pOpt, szSrc);
            rc = -1;
        } else {
            unsigned char type = pEnt->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fdSrc, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (!fStop) {
                        pRun->fFailed = true;
                        continue;
                    }
                    const int err = errno;
                    if (err == EACCES) {
                        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
                    } else if (err == ENOENT) {
                        ORVA_ERR_SET(ORVA_ERR_COPY_VANISHED);
                    } else {
                        ORVA_LOG("failed to stat destination path = %s, reason=[(%d)%m]", szDst, err);
                        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
                    }
                    return -1;
                }
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type == DT_REG) {
                rc = FileCopy(szFrom, szTo, pOpt, dstType, fIndex, true, pRun);
            } else if (type == DT_DIR) {
                rc = DirCopy(szFrom, szTo, pOpt, srcType, dstType, fIndex, true, pRun);
            } else {
                continue;  // links, devices, pipes, sockets
            }
        }
        if (rc != 0) {
            pRun->fFailed = true;
            if (fStop) {
                return -1;
            }
            continue;
        }
        if (pOpt != nullptr && pOpt->fClearArchiveBit != 0 && ORVABackupCleanDirArchiveBit(szSrc) != 0) {
            ORVA_LOG("ORVABackupCleanDirArchiveBit() failed!! szDir=[%s], orvaerr=[0x%04X]", szSrc, OLIBCErrGet());
        }
        if (pRun->fCancelled) {
            break;
        }
    }

    fdDst = open(szDst, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fdDst < 0) {
        const int err = errno;
        if (err == EACCES) {
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        } else if (err == ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
        } else {
            ORVA_LOG("failed to open dest path = %s, reason=[(%d)%m]", szDst, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        return -1;
    }
    SetSmbBits(fdDst, ORVASmbAttrGet(&stSrc), szDst, LOG_ERR, ORVA_SRC, __LINE__);
    if (pOpt != nullptr && pOpt->fCopyACL != 0) {
        CopyAcl(szSrc, szDst, ORVA_SRC, __LINE__);
    }
    EACopy(szSrc, szDst, pOpt, srcType, dstType, fIndex);
    if (!fFat) {
        SetOwner(fdDst, &stSrc, pOpt, ORVA_SRC, __LINE__);
    }
    const struct timespec times[2] = {{stSrc.st_atime, 0}, {stSrc.st_mtime, 0}};
    if (futimens(fdDst, times) != 0) {
        ORVA_LOG("utime(2) error filename:%s", szDst);
    }
    SetTime4(szDst, &stSrc, ORVA_SRC, __LINE__);

    // A cancelled move keeps what is left of its source.
    if (fMove && (!fExisted) && !pRun->fCancelled && rmdir(szSrc) != 0 && errno != ENOENT && errno != EBUSY) {
        ORVA_LOG("failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
    }
    return 0;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType,
                                int dstType, int fIndex)
{
    orvacopy::Run run;
    return orvacopy::DirCopy(szSrc, szDst, pOpt, srcType, dstType, fIndex, false, &run);
}
