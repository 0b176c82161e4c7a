#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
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

// One step: the data of the old entry in layout mode moves to the new
// one's. Every folder is reached from the entries' held folders, never
// through a link in its place.
int RenameStep(const EAName &oldE, const EAName &newE, int mode, const char *szStream)
{
    char szSrc[ORVA_EA_PATH_BUF];
    char szDst[ORVA_EA_PATH_BUF];
    if (mode == ORVA_EA_MODE_FLAT && szStream != nullptr) {
        const int rc = EAIUpgrade(oldE, szStream);
        if (rc == 2) {
            return 0;
        }
        if (rc < 0) {
            return -1;
        }
        if (EAPath(ORVA_EA_MODE_FLAT, oldE.szPath, szStream, szSrc, sizeof(szSrc)) != 0 ||
            EAPath(ORVA_EA_MODE_FLAT, newE.szPath, szStream, szDst, sizeof(szDst)) != 0) {
            return -1;
        }
    } else if (mode == ORVA_EA_MODE_FOLDER) {
        if (ORVAEADirPath(ORVA_EA_MODE_FOLDER, oldE.szPath, szSrc, sizeof(szSrc)) != 0 ||
            ORVAEADirPath(ORVA_EA_MODE_FOLDER, newE.szPath, szDst, sizeof(szDst)) != 0) {
            return -1;
        }
    } else {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szSrcName = EAILast(szSrc);
    EAFd src(EAIOpenDirAt(oldE.fd, ORVA_EA_DIR));
    struct stat stSrc;
    if (src.fd < 0 || fstatat(src.fd, szSrcName, &stSrc, AT_SYMLINK_NOFOLLOW) != 0) {
        if (mode == ORVA_EA_MODE_FOLDER) {
            return 0;
        }
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    const char *szDstName = EAILast(szDst);
    EAFd dst(EAIOpenDirAt(newE.fd, ORVA_EA_DIR));
    struct stat stDst;
    const bool fDstExists = dst.fd >= 0 && fstatat(dst.fd, szDstName, &stDst, AT_SYMLINK_NOFOLLOW) == 0;
    if (mode == ORVA_EA_MODE_FLAT || !fDstExists) {
        if (dst.fd < 0) {
            int fMade = 0;
            dst.Reset(EAIMakeDirAt(newE.fd, ORVA_EA_DIR, true, &fMade));
            if (dst.fd < 0) {
                return -1;
            }
            if (fMade) {
                (void)EAIApplyDirAcl(dst.fd);
            }
        }
    } else if (stDst.st_dev != stSrc.st_dev || stDst.st_ino != stSrc.st_ino) {
        // A folder of another file under the new name goes first.
        if (EAIRemoveStep(newE, ORVA_EA_MODE_FOLDER) != 0) {
            return -1;
        }
    }
    if (renameat(src.fd, szSrcName, dst.fd, szDstName) != 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    src.Reset(-1);
    (void)EAIRemoveBareDirAt(oldE.fd, ORVA_EA_DIR, szSrc);
    return 0;
}

// The side file ._N follows the file; one of the new name that is another
// file (not the letter-case alias of the old one) is deleted first.
void RenameSideFile(const EAName &oldE, const EAName &newE)
{
    char szOldSide[ORVA_EA_PATH_BUF];
    char szNewSide[ORVA_EA_PATH_BUF];
    struct stat stOld;
    if (ORVAEAADPath(oldE.szPath, szOldSide, sizeof(szOldSide)) != 0 ||
        ORVAEAADPath(newE.szPath, szNewSide, sizeof(szNewSide)) != 0 ||
        fstatat(oldE.fd, EAILast(szOldSide), &stOld, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    struct stat stNew;
    if (fstatat(newE.fd, EAILast(szNewSide), &stNew, AT_SYMLINK_NOFOLLOW) == 0 &&
        (stNew.st_dev != stOld.st_dev || stNew.st_ino != stOld.st_ino) &&
        unlinkat(newE.fd, EAILast(szNewSide), 0) != 0) {
        return;
    }
    if (renameat(oldE.fd, EAILast(szOldSide), newE.fd, EAILast(szNewSide)) == 0) {
        (void)RenameStep(oldE, newE, ORVA_EA_MODE_FOLDER, nullptr);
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
    // Each entry's folder once; everything below from them.
    EAName oldE, newE;
    if (oldE.Open(szOld) < 0) {
        // No folder of the old name (or a link in its place): nothing of ours.
    } else if (newE.Open(szNew) < 0) {
        if (!IsAppleDoubleVolume(fsType)) {
            ORVA_ERR_SET(ORVA_ERR_RENAME);
            ret = -1;
        }
    } else if (IsAppleDoubleVolume(fsType)) {
        RenameSideFile(oldE, newE);
    } else {
        ret = RenameStep(oldE, newE, ORVA_EA_MODE_FLAT, ORVA_EA_RESOURCE) +
              RenameStep(oldE, newE, ORVA_EA_MODE_FLAT, ORVA_EA_STREAM) +
              RenameStep(oldE, newE, ORVA_EA_MODE_FOLDER, nullptr);
        (void)EAISetArchiveBitAt(newE.fd, newE.szName);
    }
    if (pNotice == nullptr || pNotice->fMediaIndex) {
        ORVAEAIndex(szNew, szOld, ORVA_EA_INDEX_RENAME);
    }
    if (pNotice == nullptr || pNotice->fFileIndex) {
        ORVAFIndexAdd(szOld, szNew, ORVA_FINDEX_OP_RENAME);
    }
    return ret;
}
