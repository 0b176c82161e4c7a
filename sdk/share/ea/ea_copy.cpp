#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ea_copy_internal.h"
#include "orva/copy_fat_name.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/index.h"

namespace {

const char kFunc[] = "ORVAEACopy";
const int kPath = 4096;

// Media-indexer modes of ORVAEAIndex.
const int kMediaAddFile = 1;
const int kMediaDelFile = 2;
const int kMediaAddFolder = 3;
const int kMediaRename = 4;

bool IsAppleDouble(int type)
{
    return type == ORVA_FS_VFAT || type == ORVA_FS_NTFS;
}

struct Copy {
    const char *szSrc;
    const char *szDst;
    int fMove;
    int srcType;
    int fFileIndex;
    int fMediaIndex;
    char szRemoveEADirOf[kPath];  // the source path the final phase tidies
};

// Logs a path failure: too long ends the call with 0 (nothing to carry),
// anything else with -1.
int PathFailure(const char *szWhat)
{
    if (OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG) {
        ORVA_LOG("filename too long: [%s].", szWhat);
        return 0;
    }
    ORVA_LOG("Fail to generate path.[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
    return -1;
}

// Case 4: the flat resource and attribute streams between native volumes.
int CopyStreams(const Copy &c)
{
    int result = -1;
    for (const char *szStream : {ORVA_EA_RESOURCE, ORVA_EA_STREAM}) {
        int up = ORVAEAUpgrade(c.szSrc, szStream);
        if (strcmp(szStream, ORVA_EA_STREAM) == 0) {
            result = up;
        }
        if (up != 0 && up != 1) {
            continue;
        }
        char szFrom[kPath], szTo[kPath], szDir[kPath];
        if (EAPath(ORVA_EA_MODE_FLAT, c.szSrc, szStream, szFrom, kPath) != 0 ||
            EAPath(ORVA_EA_MODE_FLAT, c.szDst, szStream, szTo, kPath) != 0 ||
            EAPrepareDestPath(ORVA_EA_MODE_FLAT, c.szDst, szDir, kPath) != 0) {
            continue;
        }
        int rc = EAICopyFile(szFrom, szTo);
        if (rc < 0) {
            ORVA_LOG("Failed to cp -f %s.", szFrom);
        }
        // The source goes only once its data is safe at the destination.
        if (c.fMove && rc == 0) {
            (void)unlink(szFrom);
        }
    }
    return result;
}

// Cases 1 to 3. 1 to go on, else the call's result.
int CopySideData(Copy &c, bool fSrcAD, bool fDstAD, int withFolder, char *szSrcData)
{
    char szA[kPath], szB[kPath], szDir[kPath];
    if (fSrcAD && fDstAD) {
        if (ORVAEAADPath(c.szSrc, szA, kPath) != 0) {
            return OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG ? (ORVA_LOG("filename too long: [%s].", c.szSrc), 0)
                                                               : -1;
        }
        if (ORVAEAADPath(c.szDst, szB, kPath) != 0) {
            return OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG ? (ORVA_LOG("filename too long: [%s].", c.szDst), 0)
                                                               : -1;
        }
        if (EAICopyFile(szA, szB) < 0) {
            EA_LOG_FN(kFunc, "Failed to cp -f %s.\n", szA);
            return -1;
        }
        strcpy(szSrcData, szA);
        return 1;
    }
    if (fSrcAD) {
        if (ORVAEAADPath(c.szSrc, szA, kPath) != 0) {
            return PathFailure(c.szSrc);
        }
        strcpy(szSrcData, szA);
        struct stat st;
        if (lstat(szA, &st) != 0 && errno == ENOENT) {
            return 1;  // no side file: nothing to prepare or convert
        }
        if (EAPrepareDestPath(ORVA_EA_MODE_FLAT, c.szDst, szDir, kPath) != 0) {
            return PathFailure(c.szDst);
        }
        if (EAPath(ORVA_EA_MODE_FLAT, c.szDst, ORVA_EA_RESOURCE, szB, kPath) != 0) {
            return PathFailure(c.szDst);
        }
        int rc = EACopyAdouble(szA, szB, ORVA_EA_AD_TO_STREAM);
        if (rc < 0) {
            ORVA_LOG("Failed to copy %s to %s, reason = %d.\n", szA, szB, rc);
            return -1;
        }
        return 1;
    }
    int up = ORVAEAUpgrade(c.szSrc, ORVA_EA_RESOURCE);
    if (up == -1) {
        ORVA_LOG("Fail to upgrade %s. OrvaErr=[0x%04X %s:%d]", c.szSrc, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    if (up == 2) {
        return 0;  // no resource stream: nothing at all to do
    }
    if (EAPath(ORVA_EA_MODE_FLAT, c.szSrc, ORVA_EA_RESOURCE, szA, kPath) != 0) {
        ORVA_LOG("Fail to generate path of %s.", c.szSrc);
        return -1;
    }
    strcpy(szSrcData, szA);
    strcpy(c.szRemoveEADirOf, szA);
    if (ORVAEAADPath(c.szDst, szDir, kPath) != 0) {
        if (OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG) {
            ORVA_LOG("filename too long: [%s].", c.szDst);
            return 0;
        }
        ORVA_LOG("Fail to generate path of %s.", c.szDst);
        return -1;
    }
    if (ORVACopyStrReplaceFATReservedChar(szDir, szB, kPath) != 0) {
        return -1;
    }
    int rc = EACopyAdouble(szA, szB, ORVA_EA_AD_TO_SIDE_FILE);
    if (rc < 0) {
        ORVA_LOG("Failed to copy %s to %s, reason = %d.", szA, szB, rc);
        return -1;
    }
    if (c.fMove) {
        EARemoveSourceStream(c.szSrc, withFolder == 0);
    }
    return 1;
}

// A move whose destination folder cannot be made: the source's goes.
int DiscardFolder(const Copy &c, const char *szA, int result)
{
    if (EAIRemoveTree(szA) != 0) {
        ORVA_LOG("Failed to rm -rf %s. %m", szA);
    }
    (void)EARemoveEADir(szA);
    if (c.fMediaIndex) {
        ORVAEAIndex(c.szDst, nullptr, kMediaDelFile);
    }
    if (c.fFileIndex) {
        ORVAFIndexAdd(c.szSrc, nullptr, ORVA_FINDEX_OP_DEL);
    }
    return result;
}

// The per-file folder. 1 to go on to the final phase, else the result.
int CopyFolder(Copy &c, int result, int *pResult)
{
    char szA[kPath], szB[kPath];
    int f = EAIPerFileFolder(c.szSrc, szA, kPath);
    if (f < 0) {
        *pResult = result;
        return 0;
    }
    strcpy(c.szRemoveEADirOf, szA);
    if (f == 0) {
        return 1;
    }
    if (EAPrepareDestPath(ORVA_EA_MODE_FOLDER, c.szDst, szB, kPath) != 0) {
        *pResult = c.fMove ? DiscardFolder(c, szA, result) : result;
        return 0;
    }
    int fd = open(szA, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *pDir = fd < 0 ? nullptr : fdopendir(fd);
    if (pDir == nullptr) {
        ORVA_LOG("Failed to opendir %s, reason = %s.", szA, strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        *pResult = result;
        return 0;
    }
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        std::string from = std::string(szA) + "/" + pEnt->d_name;
        std::string to = std::string(szB) + "/" + pEnt->d_name;
        bool fRegular;
        if (c.srcType == ORVA_FS_REISERFS) {
            // This file system lists no entry types.
            struct stat st;
            if (fstatat(dirfd(pDir), pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ORVA_LOG("failed to stat src path = %s, reason=%s", from.c_str(), strerror(errno));
                continue;
            }
            fRegular = S_ISREG(st.st_mode);
        } else {
            fRegular = pEnt->d_type == DT_REG;
        }
        if (fRegular) {
            // 0777 on the file copied or moved, never on what stands at the
            // name in the open folder by now.
            int rc = c.fMove ? EAIMoveFile(from.c_str(), to.c_str(), 0777)
                             : EAICopyFile(from.c_str(), to.c_str(), 0777);
            if (rc < 0) {
                ORVA_LOG("Failed to cp -f %s. %m", from.c_str());
            }
        }
        if (c.fMove && EAIRemoveTree(from.c_str()) != 0) {
            ORVA_LOG("Failed to rm -rf %s. %m", from.c_str());
        }
    }
    closedir(pDir);
    if (c.fMove && EAIRemoveTree(szA) != 0) {
        ORVA_LOG("Failed to rm -rf %s. %m", szA);
    }
    return 1;
}

}  // namespace

extern "C" int ORVAEACopy(const char *szSrc, const char *szDst, int fMove, int withFolder, int srcType, int dstType,
                          int fFileIndex, int fMediaIndex)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr, -1);
    if (srcType == -1 && (srcType = ORVAGetFSType(szSrc, 1)) == -1) {
        EA_LOG_FN(kFunc, "Failed to get fs type of %s.\n", szSrc);
        return -1;
    }
    if (dstType == -1) {
        const char *pSlash = strrchr(szDst, '/');
        if (pSlash == nullptr) {
            EA_LOG_FN(kFunc, "Failed to strrchr '/' of %s, reason=%s.\n", szDst, strerror(errno));
            return -1;
        }
        std::string dir(szDst, pSlash == szDst ? 1 : (size_t)(pSlash - szDst));
        if ((dstType = ORVAGetFSType(dir.c_str(), 0)) == -1) {
            EA_LOG_FN(kFunc, "Failed to get fs type of %s.\n", dir.c_str());
            return -1;
        }
    }
    Copy c{szSrc, szDst, fMove, srcType, fFileIndex, fMediaIndex, {0}};
    bool fSrcAD = IsAppleDouble(srcType);
    bool fDstAD = IsAppleDouble(dstType);
    int result;
    bool fFolder = true;
    if (fSrcAD || fDstAD) {
        char szSrcData[kPath] = {0};
        int rc = CopySideData(c, fSrcAD, fDstAD, withFolder, szSrcData);
        if (rc != 1) {
            return rc;
        }
        if (fMove && szSrcData[0] != '\0' && unlink(szSrcData) != 0 && errno != ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_EA_CHMOD);  // 0x2A00
        }
        result = -1;
        fFolder = withFolder != 0;
    } else {
        result = CopyStreams(c);
    }
    if (fFolder) {
        int early = 0;
        if (CopyFolder(c, result, &early) == 0) {
            return early;
        }
    }
    if (fMove) {
        if (c.szRemoveEADirOf[0] == '\0') {
            (void)ORVAEADirPath(ORVA_EA_MODE_FOLDER, szSrc, c.szRemoveEADirOf, kPath);
        }
        if (c.szRemoveEADirOf[0] != '\0') {
            (void)EARemoveEADir(c.szRemoveEADirOf);
        }
        if (fMediaIndex) {
            ORVAEAIndex(szDst, szSrc, kMediaRename);
        }
        if (fFileIndex) {
            ORVAFIndexAdd(szSrc, nullptr, ORVA_FINDEX_OP_DIR_DEL);
        }
    } else if (fMediaIndex) {
        struct stat st;
        bool fDir = stat(szDst, &st) == 0 && S_ISDIR(st.st_mode);
        ORVAEAIndex(szDst, nullptr, fDir ? kMediaAddFolder : kMediaAddFile);
    }
    if (fFileIndex) {
        ORVAFIndexAdd(szDst, nullptr, ORVA_FINDEX_OP_ADD);
    }
    (void)EASetArchiveBit(szDst);
    return 0;
}
