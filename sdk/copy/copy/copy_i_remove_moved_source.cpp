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

}  // namespace

extern "C" int ORVACopyIRemoveMovedSource(const char *szSrc, int fdDst, int fFat)
{
    // Only a share folder below a volume, never the volume itself or a
    // path leading out of it.
    if (!ORVAVolumePathIsOnVolume(szSrc) || ORVAShareCheckFolderState(szSrc) != 1) {
        return 0;
    }
    const Moved moved = {fdDst, fFat != 0, szSrc};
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

