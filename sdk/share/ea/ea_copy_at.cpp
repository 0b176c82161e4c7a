#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/copy_fat_name.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/index.h"

namespace {

const char kFunc[] = "ORVAEACopy";
const int kPath = ORVA_EA_PATH_BUF;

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
    Copy(const EAName &s, const EAName &d, int move, int type, int fIndex, int fMedia)
        : src(s), dst(d), fMove(move), srcType(type), fFileIndex(fIndex), fMediaIndex(fMedia)
    {
    }
    const EAName &src;
    const EAName &dst;
    int fMove;
    int srcType;
    int fFileIndex;
    int fMediaIndex;
    // Every piece of the source's data is at the destination; a move takes
    // a piece from the source only once it is.
    bool fWhole = true;
    EAFd srcEa;  // the source's "@eaDir", once looked at
    EAFd dstEa;  // the destination's, once prepared
    // The source's own data a side-file conversion leaves for the end.
    int fdSrcData = -1;
    std::string srcData;

    int SrcEa()
    {
        if (srcEa.fd < 0) {
            srcEa.fd = EAIOpenDirAt(src.fd, ORVA_EA_DIR);
        }
        return srcEa.fd;
    }
    int DstEa()
    {
        if (dstEa.fd < 0 && EAIPrepareDest(ORVA_EA_MODE_FLAT, dst, &dstEa.fd, nullptr) != 0) {
            return -1;
        }
        return dstEa.fd;
    }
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

// The flat resource and attribute streams between native volumes.
int CopyStreams(Copy &c)
{
    int result = -1;
    for (const char *szStream : {ORVA_EA_RESOURCE, ORVA_EA_STREAM}) {
        int up = EAIUpgrade(c.src, szStream);
        if (strcmp(szStream, ORVA_EA_STREAM) == 0) {
            result = up;
        }
        char szFrom[kPath], szTo[kPath];
        if (EAPath(ORVA_EA_MODE_FLAT, c.src.szPath, szStream, szFrom, kPath) != 0) {
            continue;  // no name of it can be had: nothing of ours
        }
        if (up == -1) {
            c.fWhole = false;  // what is there stays in the source
        }
        if (up != 0 && up != 1) {
            continue;
        }
        // A name too long for a side file is answered as current without
        // any stream: nothing of it to carry.
        struct stat st;
        if (c.SrcEa() < 0 || (fstatat(c.srcEa.fd, EAILast(szFrom), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) {
            continue;
        }
        if (EAPath(ORVA_EA_MODE_FLAT, c.dst.szPath, szStream, szTo, kPath) != 0 || c.DstEa() < 0) {
            ORVA_LOG("Failed to prepare the stream %s of %s, reason = %s.", szStream, c.dst.szPath, strerror(errno));
            c.fWhole = false;
            continue;
        }
        EAName from(c.SrcEa(), EAILast(szFrom), szFrom);
        EAName to(c.dstEa.fd, EAILast(szTo), szTo);
        int rc = EAICopyFile(from, to);
        if (rc < 0) {
            ORVA_LOG("Failed to cp -f %s.", szFrom);
            c.fWhole = false;
        }
        // The source goes only once its data is safe at the destination.
        if (c.fMove && rc == 0) {
            (void)unlinkat(from.fd, from.szName, 0);
        }
    }
    return result;
}

// A side file's copy or conversion that ends the call: whatever the source
// has of it stays there.
int NotCarried(Copy &c, int rc)
{
    c.fWhole = false;
    return rc;
}

// The side files and their conversions. 1 to go on, else the call's result.
int CopySideData(Copy &c, bool fSrcAD, bool fDstAD, int withFolder)
{
    char szA[kPath], szB[kPath], szDir[kPath];
    struct stat st;
    if (fSrcAD) {
        if (ORVAEAADPath(c.src.szPath, szA, kPath) != 0) {
            return PathFailure(c.src.szPath);
        }
        const char *szSide = EAILast(szA);
        c.fdSrcData = c.src.fd;
        c.srcData = szSide;
        if (fstatat(c.src.fd, szSide, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            return 1;  // no side file: nothing to prepare or convert
        }
        int rc;
        if (fDstAD) {
            if (ORVAEAADPath(c.dst.szPath, szB, kPath) != 0) {
                return NotCarried(c, PathFailure(c.dst.szPath));
            }
            rc = EAICopyFile(EAName(c.src.fd, szSide, szA), EAName(c.dst.fd, EAILast(szB), szB));
            if (rc < 0) {
                EA_LOG_FN(kFunc, "Failed to cp -f %s.\n", szA);
                return NotCarried(c, -1);
            }
            return 1;
        }
        if (c.DstEa() < 0 || EAPath(ORVA_EA_MODE_FLAT, c.dst.szPath, ORVA_EA_RESOURCE, szB, kPath) != 0) {
            return NotCarried(c, PathFailure(c.dst.szPath));
        }
        rc = EAICopyAdouble(EAName(c.src.fd, szSide, szA), EAName(c.dstEa.fd, EAILast(szB), szB),
                            ORVA_EA_AD_TO_STREAM);
        if (rc < 0) {
            ORVA_LOG("Failed to copy %s to %s, reason = %d.\n", szA, szB, rc);
            return NotCarried(c, -1);
        }
        return 1;
    }
    int up = EAIUpgrade(c.src, ORVA_EA_RESOURCE);
    if (up == -1) {
        ORVA_LOG("Fail to upgrade %s. OrvaErr=[0x%04X %s:%d]", c.src.szPath, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return NotCarried(c, -1);
    }
    if (up == 2) {
        return 0;  // no resource stream: nothing at all to do
    }
    if (EAPath(ORVA_EA_MODE_FLAT, c.src.szPath, ORVA_EA_RESOURCE, szA, kPath) != 0) {
        ORVA_LOG("Fail to generate path of %s.", c.src.szPath);
        return NotCarried(c, -1);
    }
    c.fdSrcData = c.SrcEa();
    c.srcData = EAILast(szA);
    if (ORVAEAADPath(c.dst.szPath, szDir, kPath) != 0) {
        if (OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG) {
            ORVA_LOG("filename too long: [%s].", c.dst.szPath);
            return NotCarried(c, 0);
        }
        ORVA_LOG("Fail to generate path of %s.", c.dst.szPath);
        return NotCarried(c, -1);
    }
    if (ORVACopyStrReplaceFATReservedChar(szDir, szB, kPath) != 0) {
        return NotCarried(c, -1);
    }
    int rc = EAICopyAdouble(EAName(c.fdSrcData, c.srcData.c_str(), szA), EAName(c.dst.fd, EAILast(szB), szB),
                            ORVA_EA_AD_TO_SIDE_FILE);
    if (rc < 0) {
        ORVA_LOG("Failed to copy %s to %s, reason = %d.", szA, szB, rc);
        return NotCarried(c, -1);
    }
    if (c.fMove) {
        EAIRemoveSourceStream(c.src, withFolder == 0);
    }
    return 1;
}

// The regular files of the per-file folder open on fd (the names of other
// entries into *pOthers).
std::vector<std::string> ListFolder(const Copy &c, int fd, const char *szFolder, std::vector<std::string> *pOthers)
{
    std::vector<std::string> files;
    const int fdWalk = dup(fd);
    DIR *pDir = fdWalk < 0 ? nullptr : fdopendir(fdWalk);
    if (pDir == nullptr) {
        ORVA_LOG("Failed to opendir %s, reason = %s.", szFolder, strerror(errno));
        if (fdWalk >= 0) {
            close(fdWalk);
        }
        return files;
    }
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        bool fRegular;
        if (c.srcType == ORVA_FS_REISERFS || pEnt->d_type == DT_UNKNOWN) {
            // This file system lists no entry types.
            struct stat st;
            if (fstatat(fd, pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ORVA_LOG("failed to stat src path = %s/%s, reason=%s", szFolder, pEnt->d_name, strerror(errno));
                continue;
            }
            fRegular = S_ISREG(st.st_mode);
        } else {
            fRegular = pEnt->d_type == DT_REG;
        }
        (fRegular ? files : *pOthers).push_back(pEnt->d_name);
    }
    closedir(pDir);
    return files;
}

// The per-file folder. 1 to go on to the final phase, else the result.
int CopyFolder(Copy &c, int result, int *pResult)
{
    char szA[kPath], szB[kPath];
    if (ORVAEADirPath(ORVA_EA_MODE_FOLDER, c.src.szPath, szA, kPath) != 0) {
        *pResult = result;
        return 0;
    }
    const char *szName = EAILast(szA);
    const int fdSrcEa = c.SrcEa();
    EAFd from(fdSrcEa < 0 ? -1 : EAIOpenDirAt(fdSrcEa, szName));
    if (from.fd < 0) {
        return 1;  // none, or no real folder
    }
    std::vector<std::string> others;
    const std::vector<std::string> files = ListFolder(c, from.fd, szA, &others);
    EAFd dstEa, to;
    if (ORVAEADirPath(ORVA_EA_MODE_FOLDER, c.dst.szPath, szB, kPath) != 0 ||
        EAIPrepareDest(ORVA_EA_MODE_FOLDER, c.dst, &dstEa.fd, &to.fd) != 0) {
        // The source's folder stays as it is.
        if (!files.empty()) {
            ORVA_LOG("Failed to prepare the folder of %s, reason = %s.", szB, strerror(errno));
        }
        c.fWhole = c.fWhole && files.empty();
        if (c.fMove) {
            if (c.fMediaIndex) {
                ORVAEAIndex(c.dst.szPath, nullptr, kMediaDelFile);
            }
            if (c.fFileIndex) {
                ORVAFIndexAdd(c.src.szPath, nullptr, ORVA_FINDEX_OP_DEL);
            }
        }
        *pResult = result;
        return 0;
    }
    bool fAll = true;
    for (const std::string &name : files) {
        const std::string fromPath = std::string(szA) + "/" + name;
        const std::string toPath = std::string(szB) + "/" + name;
        EAName f(from.fd, name.c_str(), fromPath.c_str());
        EAName t(to.fd, name.c_str(), toPath.c_str());
        // 0777 on the file copied or moved, never on what stands at the
        // name in the open folder by now.
        if ((c.fMove ? EAIMoveFile(f, t, 0777) : EAICopyFile(f, t, 0777)) < 0) {
            ORVA_LOG("Failed to cp -f %s. %m", fromPath.c_str());
            fAll = false;
        }
    }
    if (!fAll) {
        c.fWhole = false;
    } else if (c.fMove) {
        // Nothing but regular files is carried; the rest goes with the folder.
        for (const std::string &name : others) {
            if (EAIRemoveTree(from.fd, name.c_str()) != 0) {
                ORVA_LOG("Failed to rm -rf %s/%s. %m", szA, name.c_str());
            }
        }
        if (unlinkat(fdSrcEa, szName, AT_REMOVEDIR) != 0 && errno != ENOENT) {
            ORVA_LOG("Failed to rm -rf %s. %m", szA);
        }
    }
    return 1;
}

// Between native volumes: no "@eaDir" and no side file to take in as its
// stream, so no attribute data at all.
bool HasNoData(const EAName &src)
{
    struct stat st;
    char szSide[kPath];
    if (fstatat(src.fd, ORVA_EA_DIR, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        return false;
    }
    // A name too long for a side file beside it (a name of 254 or 255
    // bytes) has none.
    if (ORVAEAADPath(src.szPath, szSide, kPath) != 0) {
        return OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG;
    }
    return fstatat(src.fd, EAILast(szSide), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// The whole run; *pfWhole tells whether the source's data is all at the
// destination. The result the path form answers for a copy.
int CopyAt(const EAName &src, const EAName &dst, int fMove, int withFolder, int srcType, int dstType,
           int fFileIndex, int fMediaIndex, bool *pfWhole)
{
    *pfWhole = false;
    if (srcType == -1 && (srcType = ORVAGetFSType(src.szPath, 1)) == -1) {
        EA_LOG_FN(kFunc, "Failed to get fs type of %s.\n", src.szPath);
        return -1;
    }
    if (dstType == -1) {
        const char *pSlash = strrchr(dst.szPath, '/');
        if (pSlash == nullptr) {
            EA_LOG_FN(kFunc, "Failed to strrchr '/' of %s, reason=%s.\n", dst.szPath, strerror(errno));
            return -1;
        }
        std::string dir(dst.szPath, pSlash == dst.szPath ? 1 : (size_t)(pSlash - dst.szPath));
        if ((dstType = ORVAGetFSType(dir.c_str(), 0)) == -1) {
            EA_LOG_FN(kFunc, "Failed to get fs type of %s.\n", dir.c_str());
            return -1;
        }
    }
    Copy c(src, dst, fMove, srcType, fFileIndex, fMediaIndex);
    orva::ScopeExit whole([&] { *pfWhole = c.fWhole; });
    bool fSrcAD = IsAppleDouble(srcType);
    bool fDstAD = IsAppleDouble(dstType);
    int result = 2;  // the streams' "nothing to convert"
    bool fFolder = true;
    if (fSrcAD || fDstAD) {
        int rc = CopySideData(c, fSrcAD, fDstAD, withFolder);
        if (rc != 1) {
            return rc;
        }
        if (fMove && !c.srcData.empty() && unlinkat(c.fdSrcData, c.srcData.c_str(), 0) != 0 && errno != ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_EA_CHMOD);  // 0x2A00
        }
        result = -1;
        fFolder = withFolder != 0;
    } else if (HasNoData(src)) {
        fFolder = false;  // most files: nothing to convert, carry or tidy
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
        (void)EAIRemoveBareDirAt(src.fd, ORVA_EA_DIR, src.szPath);
        if (fMediaIndex) {
            ORVAEAIndex(dst.szPath, src.szPath, kMediaRename);
        }
        if (fFileIndex) {
            ORVAFIndexAdd(src.szPath, nullptr, ORVA_FINDEX_OP_DIR_DEL);
        }
    } else if (fMediaIndex) {
        struct stat st;
        bool fDir = fstatat(dst.fd, dst.szName, &st, 0) == 0 && S_ISDIR(st.st_mode);
        ORVAEAIndex(dst.szPath, nullptr, fDir ? kMediaAddFolder : kMediaAddFile);
    }
    if (fFileIndex) {
        ORVAFIndexAdd(dst.szPath, nullptr, ORVA_FINDEX_OP_ADD);
    }
    (void)EAISetArchiveBitAt(dst.fd, dst.szName);
    return 0;
}

}  // namespace

int EAICopy(const EAName &src, const EAName &dst, int fMove, int withFolder, int srcType, int dstType,
            int fFileIndex, int fMediaIndex, bool *pfWhole)
{
    return CopyAt(src, dst, fMove, withFolder, srcType, dstType, fFileIndex, fMediaIndex, pfWhole);
}

extern "C" int ORVAEACopyAt(int fdSrcDir, const char *szSrcName, const char *szSrc, int fdDstDir,
                            const char *szDstName, const char *szDst, int fMove, int withFolder, int srcType,
                            int dstType, int fFileIndex, int fMediaIndex)
{
    ORVA_CHECK_ARG_QUIET(szSrcName != nullptr && szSrc != nullptr && szDstName != nullptr && szDst != nullptr, -1);
    bool fWhole = false;
    (void)CopyAt(EAName(fdSrcDir, szSrcName, szSrc), EAName(fdDstDir, szDstName, szDst), fMove, withFolder,
                 srcType, dstType, fFileIndex, fMediaIndex, &fWhole);
    return fWhole ? 0 : -1;
}
