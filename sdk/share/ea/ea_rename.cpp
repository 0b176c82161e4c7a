#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/index.h"

namespace {

bool IsAppleDoubleVolume(int fsType)
{
    return fsType == ORVA_FS_VFAT || fsType == ORVA_FS_NTFS;
}

// One step: the data of szOld in layout mode moves to szNew. Every folder
// is reached without following a link in its place.
int RenameStep(const char *szOld, const char *szNew, int mode, const char *szStream)
{
    char szSrc[ORVA_EA_PATH_BUF];
    char szDst[ORVA_EA_PATH_BUF];
    if (mode == ORVA_EA_MODE_FLAT && szStream != nullptr) {
        const int rc = ORVAEAUpgrade(szOld, szStream);
        if (rc == 2) {
            return 0;
        }
        if (rc < 0) {
            return -1;
        }
        if (EAPath(ORVA_EA_MODE_FLAT, szOld, szStream, szSrc, sizeof(szSrc)) != 0 ||
            EAPath(ORVA_EA_MODE_FLAT, szNew, szStream, szDst, sizeof(szDst)) != 0) {
            return -1;
        }
    } else if (mode == ORVA_EA_MODE_FOLDER) {
        if (ORVAEADirPath(ORVA_EA_MODE_FOLDER, szOld, szSrc, sizeof(szSrc)) != 0 ||
            ORVAEADirPath(ORVA_EA_MODE_FOLDER, szNew, szDst, sizeof(szDst)) != 0) {
            return -1;
        }
    } else {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szSrcName;
    const int srcFd = EAIOpenParentDir(szSrc, &szSrcName);
    struct stat stSrc;
    if (srcFd < 0 || fstatat(srcFd, szSrcName, &stSrc, AT_SYMLINK_NOFOLLOW) != 0) {
        if (srcFd >= 0) {
            close(srcFd);
        }
        if (mode == ORVA_EA_MODE_FOLDER) {
            return 0;
        }
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    orva::ScopeExit closeSrc([&] { close(srcFd); });

    const char *szDstName;
    int dstFd = EAIOpenParentDir(szDst, &szDstName);
    struct stat stDst;
    const bool fDstExists = dstFd >= 0 && fstatat(dstFd, szDstName, &stDst, AT_SYMLINK_NOFOLLOW) == 0;
    if (mode == ORVA_EA_MODE_FLAT || !fDstExists) {
        char szDstEaDir[ORVA_EA_PATH_BUF];
        if (ORVAEADirPath(ORVA_EA_MODE_FLAT, szNew, szDstEaDir, sizeof(szDstEaDir)) != 0 ||
            ORVAEAMkdir(0, szDstEaDir) != 0) {
            if (dstFd >= 0) {
                close(dstFd);
            }
            return -1;
        }
        if (dstFd < 0) {
            dstFd = EAIOpenParentDir(szDst, &szDstName);
        }
    } else if (stDst.st_dev != stSrc.st_dev || stDst.st_ino != stSrc.st_ino) {
        // A folder of another file under the new name goes first.
        if (EAIRemoveStep(szNew, ORVA_EA_MODE_FOLDER) != 0) {
            close(dstFd);
            return -1;
        }
    }
    if (dstFd < 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    const int rc = renameat(srcFd, szSrcName, dstFd, szDstName);
    close(dstFd);
    if (rc != 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    (void)EARemoveEADir(szSrc);
    return 0;
}

// The side file ._N follows the file; one of the new name that is another
// file (not the letter-case alias of the old one) is deleted first.
void RenameSideFile(const char *szOld, const char *szNew)
{
    char szOldSide[ORVA_EA_PATH_BUF];
    char szNewSide[ORVA_EA_PATH_BUF];
    struct stat stOld;
    if (ORVAEAADPath(szOld, szOldSide, sizeof(szOldSide)) != 0 ||
        ORVAEAADPath(szNew, szNewSide, sizeof(szNewSide)) != 0 || lstat(szOldSide, &stOld) != 0) {
        return;
    }
    struct stat stNew;
    if (lstat(szNewSide, &stNew) == 0 && (stNew.st_dev != stOld.st_dev || stNew.st_ino != stOld.st_ino) &&
        unlink(szNewSide) != 0) {
        return;
    }
    if (rename(szOldSide, szNewSide) == 0) {
        (void)RenameStep(szOld, szNew, ORVA_EA_MODE_FOLDER, nullptr);
    }
}

}  // namespace

extern "C" int ORVAEARename(const char *szOld, const char *szNew, int fsType, const ORVAEANOTICE *pNotice)
{
    ORVA_CHECK_ARG_QUIET(szOld != nullptr && szNew != nullptr, -1);
    if (fsType == -1) {
        fsType = ORVAGetFSType(szNew, 0);
        if (fsType == -1) {
            ORVA_LOG("Fail to detect FileSystem type. Need ABSOLUTE PATH.");
            return -1;
        }
    }
    int ret = 0;
    if (IsAppleDoubleVolume(fsType)) {
        RenameSideFile(szOld, szNew);
    } else {
        ret = RenameStep(szOld, szNew, ORVA_EA_MODE_FLAT, ORVA_EA_RESOURCE) +
              RenameStep(szOld, szNew, ORVA_EA_MODE_FLAT, ORVA_EA_STREAM) +
              RenameStep(szOld, szNew, ORVA_EA_MODE_FOLDER, nullptr);
        (void)EASetArchiveBit(szNew);
    }
    if (pNotice == nullptr || pNotice->fMediaIndex) {
        ORVAEAIndex(szNew, szOld, ORVA_EA_INDEX_RENAME);
    }
    if (pNotice == nullptr || pNotice->fFileIndex) {
        ORVAFIndexAdd(szOld, szNew, ORVA_FINDEX_OP_RENAME);
    }
    return ret;
}
