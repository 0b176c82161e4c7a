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

using orvacopy::kPath;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The copy in place that a moved source is compared with.
struct Moved {
    int fdDst;
    bool fFat;
    const char *szSrc;
};

// szName as the copy named it at the destination.
bool DstName(const Moved &moved, const std::string &name, std::string *pOut)
{
    if (!moved.fFat) {
        *pOut = name;
        return true;
    }
    char szBuf[kPath];
    if (ORVACopyStrReplaceFATReservedChar(("/d/" + name).c_str(), szBuf, sizeof(szBuf)) != 0) {
        return false;
    }
    *pOut = strrchr(szBuf, '/') + 1;
    return true;
}

// The folder dirs (a component at a time, never through a link) below fdTop:
// a descriptor to close, fdTop itself for none, or -1.
int OpenBelow(int fdTop, const std::vector<std::string> &dirs, const Moved *pMapped)
{
    int fd = fdTop;
    for (const std::string &dir : dirs) {
        std::string name = dir;
        if (pMapped != nullptr && !DstName(*pMapped, dir, &name)) {
            name.clear();
        }
        const int fdNext = name.empty() ? -1 : openat(fd, name.c_str(), kDirFlags);
        if (fd != fdTop) {
            close(fd);
        }
        if (fdNext < 0) {
            return -1;
        }
        fd = fdNext;
    }
    return fd;
}

// Whether the copy holds the source file *pst (at dirs/szName) whole: a
// regular file of its name, size and modification time (the copy's is the
// source's, in whole seconds).
bool Whole(const Moved &moved, const std::vector<std::string> &dirs, const std::string &name, const struct stat *pst)
{
    std::string dstName;
    const int fd = DstName(moved, name, &dstName) ? OpenBelow(moved.fdDst, dirs, &moved) : -1;
    if (fd < 0) {
        return false;
    }
    struct stat st;
    const bool fWhole = fstatat(fd, dstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                        st.st_size == pst->st_size && st.st_mtim.tv_sec == pst->st_mtim.tv_sec;
    if (fd != moved.fdDst) {
        close(fd);
    }
    return fWhole;
}

// What becomes of the data kept for the source entry dirs/szOwner (its
// "@eaDir" folder, its "._" side file): it stays with a file kept, and
// with a folder kept when fFolderDone (folders beside "@eaDir" are done
// before it).
int OwnerKeep(const Moved &moved, int fdTop, const std::vector<std::string> &dirs, const std::string &owner,
              bool fFolderDone)
{
    const int fd = OpenBelow(fdTop, dirs, nullptr);
    if (fd < 0) {
        return OLIB_FILE_KEEP_NONE;
    }
    struct stat st;
    const bool fThere = fstatat(fd, owner.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (fd != fdTop) {
        close(fd);
    }
    if (fThere && ((S_ISDIR(st.st_mode) && fFolderDone) || (S_ISREG(st.st_mode) && !Whole(moved, dirs, owner, &st)))) {
        return OLIB_FILE_KEEP_THIS;
    }
    return OLIB_FILE_KEEP_NONE;
}

// A source entry goes only where the copy holds it whole; what the copy
// never takes (links, FIFOs, the hidden folders but "@eaDir") goes as it
// always went, and attribute data goes with its entry.
int KeepUnmoved(void *pCtx, int fdTop, const char *szRel, int, const char *szName, const struct stat *pst)
{
    const Moved &moved = *static_cast<const Moved *>(pCtx);
    if (S_ISDIR(pst->st_mode)) {
        return strcasecmp(szName, "@eaDir") == 0 ? OLIB_FILE_KEEP_LAST : OLIB_FILE_KEEP_NONE;
    }
    std::vector<std::string> dirs;
    for (const char *p = szRel; *p != '\0';) {
        const char *pEnd = strchr(p, '/');
        if (pEnd == nullptr) {
            break;
        }
        dirs.emplace_back(p, static_cast<size_t>(pEnd - p));
        p = pEnd + 1;
    }
    for (size_t i = 0; i < dirs.size(); i++) {
        if (ORVAEAIsHiddenDir(dirs[i].c_str())) {
            if (strcasecmp(dirs[i].c_str(), "@eaDir") != 0) {
                return OLIB_FILE_KEEP_NONE;
            }
            // Its folder, or a file of the flat layout ("<name>@<stream>").
            std::string owner = i + 1 < dirs.size() ? dirs[i + 1] : std::string(szName);
            if (i + 1 == dirs.size() && owner.rfind('@') != std::string::npos && owner.rfind('@') > 0) {
                owner.resize(owner.rfind('@'));
            }
            dirs.resize(i);
            return OwnerKeep(moved, fdTop, dirs, owner, true);
        }
    }
    if (strncmp(szName, "._", 2) == 0 && szName[2] != '\0') {
        return OwnerKeep(moved, fdTop, dirs, szName + 2, false);
    }
    if (!S_ISREG(pst->st_mode) || Whole(moved, dirs, szName, pst)) {
        return OLIB_FILE_KEEP_NONE;
    }
    ORVA_LOG("%s/%s is kept: its copy is not whole", moved.szSrc, szRel);
    return OLIB_FILE_KEEP_THIS;
}

// Removes the source of a move whose copy (open at fdDst) is in place and
// on disk. 0, or -1 (0x3900) when an entry the copy does not hold whole
// stayed; another failure to remove is logged only.
int RemoveMovedSource(const char *szSrc, int fdDst, bool fFat)
{
    // Only a share folder below a volume, never the volume itself or a
    // path leading out of it.
    if (!ORVAVolumePathIsOnVolume(szSrc) || ORVAShareCheckFolderState(szSrc) != 1) {
        return 0;
    }
    const Moved moved = {fdDst, fFat, szSrc};
    const int rc = OLIBCFileRemoveTreeIf(szSrc, KeepUnmoved, const_cast<Moved *>(&moved));
    if (rc == 0) {
        const ORVAEANOTICE notice = {0, 0};
        ORVAEARemove(szSrc, -1, &notice);
        return 0;
    }
    ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", szSrc);
    if (rc == 1) {
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    return 0;
}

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
    bool fFailed = false;
    // A folder still at the destination would be replaced only when empty.
    // Only the folder looked at above goes into place (the staged folder
    // may be its owner's, who may swap it right before the move).
    if (SHAREIRemoveDir(szDst, 0) == -1 || lstat(szDst, &st) == 0) {
        ORVA_LOG("Failed to clean share at path : %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        fFailed = true;
    } else if (dstType < 0 || (fdParent = open(szParent, kDirFlags)) < 0 ||
               (fdDst = ShareTmpStagedPlace(fdTmp, szName, &stTmp, &stStaged, fdParent, szName, &st)) < 0) {
        ORVA_LOG("Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m", szStaged, szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_COPY_FROM_TMP);
        fFailed = true;
    }
    if (fFailed) {
        (void)SHAREIRemoveDir(szStaged, 0);
        if (lstat(szStaged, &st) == 0) {
            ORVA_LOG("Failed to remove the dir which path = %s and type = [0]", szStaged);
        }
        return -1;
    }
    // The share folder's own attribute data follows it; without it the
    // source keeps its own.
    const ORVAEANOTICE notice = {0, 0};
    const bool fEA = ORVAEARename(szStaged, szDst, -1, &notice) == 0;
    if (!fEA) {
        ORVA_LOG("Fail to move the EA of %s to %s.[0x%04X %s:%d]", szStaged, szDst, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
    }
    if (fchmod(fdDst, 0777) != 0) {
        ORVA_LOG("chmod(%s) (errno:%d %m)", szDst, errno);
    }
    if (!fKeepSource) {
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
        return RemoveMovedSource(szSrc, fdDst, dstType == ORVA_FS_VFAT);
    }
    return 0;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirFromTmp(const char *szSrc, const char *szDst, int fKeepSource)
{
    return orvacopy::DirFromTmp(szSrc, szDst, fKeepSource, nullptr);
}
