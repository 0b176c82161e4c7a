// Private helpers of the copy module (copy_internal.h).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <vector>

#include "copy_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/proc.h"
#include "orva/smbattr.h"

namespace orvacopy {

// Returns the file system type of szPath, or -1 after logging under the caller's file and line.
// ENOENT, EIO and ENOTDIR become "not found" and EACCES becomes "permission"; any other errno is
// only logged, and no error code is set here for it.
int FsType(const char *szPath, const char *szFile, int line)
{
    // Cleared first, so that an errno left by some earlier call cannot be mapped to an error code
    // below.
    errno = 0;
    int type = ORVAGetFSType(szPath, 0);
    if (type != -1) {
        return type;
    }
    const int err = errno;
    syslog(LOG_ERR, "%s:%d failed to statfs %s, reason=[(%d)%m]", szFile, line, szPath, err);
    if (err == ENOENT || err == EIO || err == ENOTDIR) {
        OLIBCErrSetEx(ORVA_ERR_COPY_NOT_FOUND, szFile, line);
    } else if (err == EACCES) {
        OLIBCErrSetEx(ORVA_ERR_PERMISSION, szFile, line);
    }
    return -1;
}

// Works on the text alone and never touches the disk. "/a/b/" loses its end slash, then "b", then
// the slash before it, giving "/a"; "b" gives ".". Both "/" and "." come back as themselves, which
// IsAtOrBelow uses to know that it can climb no further.
int ParentOf(const char *szPath, char *szBuf, size_t cbBuf)
{
    size_t cb = strlen(szPath);
    while (cb > 1 && szPath[cb - 1] == '/') {
        --cb;
    }
    while (cb > 0 && szPath[cb - 1] != '/') {
        --cb;
    }
    while (cb > 1 && szPath[cb - 1] == '/') {
        --cb;
    }
    const char *szDir = szPath;
    if (cb == 0) {
        szDir = ".";
        cb = 1;
    }
    // Equality is refused too, because the ending NUL needs a byte; szBuf is then left unwritten.
    if (cb >= cbBuf) {
        return -1;
    }
    memcpy(szBuf, szDir, cb);
    szBuf[cb] = '\0';
    return 0;
}

// Counterpart of ParentOf: "/a/b/" gives "b". A path with no last component, such as "/" or an
// empty one, fails with -1, as does a name that does not fit with its NUL.
int LastOf(const char *szPath, char *szBuf, size_t cbBuf)
{
    size_t cb = strlen(szPath);
    while (cb > 1 && szPath[cb - 1] == '/') {
        --cb;
    }
    size_t start = cb;
    while (start > 0 && szPath[start - 1] != '/') {
        --start;
    }
    if (cb - start >= cbBuf || cb == start) {
        return -1;
    }
    memcpy(szBuf, szPath + start, cb - start);
    szBuf[cb - start] = '\0';
    return 0;
}

namespace {

// A uidDefault of 0 counts as not given, so the options cannot name root as the default owner.
// SetOwner and the two NotTheirs checks share this, so the owner checked is the owner given.
uid_t DefaultUid(const ORVACOPYOPT *pOpt)
{
    return pOpt != nullptr && pOpt->uidDefault != 0 ? pOpt->uidDefault : ORVA_COPY_DEFAULT_UID;
}

}  // namespace

// With fKeepOwner at 1 the source's owner is tried whoever runs the process; otherwise only root
// changes anything, and other users' files stay as created. A failure is logged and not returned,
// so callers go on.
void SetOwner(int fd, const struct stat *pSt, const ORVACOPYOPT *pOpt, const char *szFile, int line)
{
    uid_t uid;
    gid_t gid;
    if (pOpt != nullptr && pOpt->fKeepOwner == 1) {
        uid = pSt->st_uid;
        gid = pSt->st_gid;
    } else if (geteuid() == 0) {
        uid = DefaultUid(pOpt);
        gid = pOpt != nullptr && pOpt->gidDefault != 0 ? pOpt->gidDefault : ORVA_COPY_DEFAULT_GID;
    } else {
        return;
    }
    // AT_EMPTY_PATH makes the call act on the descriptor itself. It also takes the O_PATH
    // descriptor that MoveByRename holds, which plain fchown refuses with EBADF.
    if (fchownat(fd, "", uid, gid, AT_EMPTY_PATH) != 0) {
        syslog(LOG_ERR, "%s:%d failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", szFile, line,
               (unsigned)uid, (unsigned)gid, errno);
    }
}

// True only for two regular files of equal size and content, neither reached through a link as its
// last component. Two empty files are the same without a read. pstA is filled only on true, from
// the descriptor that was read, so a caller can tie the result to that very file.
bool SameBytes(int fdA, const char *szA, int fdB, const char *szB, struct stat *pstA)
{
    const int a = openat(fdA, szA, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int b = a < 0 ? -1 : openat(fdB, szB, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool fSame = false;
    struct stat stA, stB;
    if (b >= 0 && fstat(a, &stA) == 0 && fstat(b, &stB) == 0 && S_ISREG(stA.st_mode) && S_ISREG(stB.st_mode) &&
        stA.st_size == stB.st_size) {
        std::vector<char> bufA(65536), bufB(65536);
        fSame = true;
        for (off_t off = 0; fSame && off < stA.st_size;) {
            const ssize_t cbA = pread(a, bufA.data(), bufA.size(), off);
            // Asks b for just as many bytes as a gave, at the same offset: 100000 bytes go as
            // 65536 and then 34464. A short read from b, or a file that shrank and gives 0 bytes,
            // ends the loop as not the same.
            const ssize_t cbB = cbA > 0 ? pread(b, bufB.data(), static_cast<size_t>(cbA), off) : -1;
            fSame = cbA > 0 && cbB == cbA && memcmp(bufA.data(), bufB.data(), static_cast<size_t>(cbA)) == 0;
            off += cbA > 0 ? cbA : 0;
        }
    }
    for (int fd : {a, b}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (fSame) {
        *pstA = stA;
    }
    return fSame;
}

bool NotTheirs(const struct stat *pSt, const ORVACOPYOPT *pOpt, int srcType, int dstType)
{
    // Only root's copies hand bytes over, and only where the owner is not
    // kept (FAT keeps none). A FAT source has no owners, and its letter-case
    // aliases are second names. A file whose only name is in the tree is the
    // tree's, whoever made it (root's services write in shares); the
    // account's own file with two names is his. Refused rather than copied
    // with its owner kept: a copy elsewhere may be readable by rules the
    // source's owner and mode do not carry (a destination folder's inherited
    // ACL, a FAT volume).
    const bool fGiven = pOpt == nullptr || pOpt->fKeepOwner != 1 || dstType == ORVA_FS_VFAT;
    return geteuid() == 0 && fGiven && srcType != ORVA_FS_VFAT && S_ISREG(pSt->st_mode) && pSt->st_nlink > 1 &&
           pSt->st_uid != DefaultUid(pOpt);
}

// Rewriting changes the inode behind every one of its names, so a destination with several names
// must already belong to the uid SetOwner would give it: the source's when owners are kept, else
// the default. A file just created has one name and passes. FileCopy asks this before it
// truncates.
bool NotTheirsToRewrite(const struct stat *pDst, const struct stat *pSrc, const ORVACOPYOPT *pOpt, int dstType)
{
    const uid_t uid = pOpt != nullptr && pOpt->fKeepOwner == 1 ? pSrc->st_uid : DefaultUid(pOpt);
    return geteuid() == 0 && dstType != ORVA_FS_VFAT && S_ISREG(pDst->st_mode) && pDst->st_nlink > 1 &&
           pDst->st_uid != uid;
}

// Bits are only ever added: one that is clear in bits is not cleared on the file. Each failure is
// logged at the caller's prio and the remaining bits are still tried.
void SetSmbBits(int fd, uint32_t bits, const char *szPath, int prio, const char *szFile, int line)
{
    if ((bits & ORVA_SMB_ATTR_ARCHIVE) != 0 && ORVASmbArchiveSet(fd) != 0) {
        syslog(prio, "%s:%d F_SETSMB_ARCHIVE(%s): (errno:%d %m)", szFile, line, szPath, errno);
    }
    if ((bits & ORVA_SMB_ATTR_HIDDEN) != 0 && ORVASmbHiddenSet(fd) != 0) {
        syslog(prio, "%s:%d F_SETSMB_HIDDEN(%s): (errno:%d %m)", szFile, line, szPath, errno);
    }
    if ((bits & ORVA_SMB_ATTR_SYSTEM) != 0 && ORVASmbSystemSet(fd) != 0) {
        syslog(prio, "%s:%d F_SETSMB_SYSTEM(%s): (errno:%d %m)", szFile, line, szPath, errno);
    }
}

// Gives a path to an open file, for calls and tools that take only names; it leads to the file
// held even if its own name now belongs to another.
void FdPath(int fd, char *szBuf, size_t cbBuf)
{
    snprintf(szBuf, cbBuf, "/proc/self/fd/%d", fd);
}

void SetTime4(int fd, const char *szPath, const struct stat *pSt, const char *szFile, int line)
{
    const uint32_t stamp = ORVASmbTime4Get(pSt);
    // For these two values nothing is written and the file keeps the times it has.
    if (stamp == 0 || stamp == 0xFFFFFFFFu) {
        return;
    }
    ORVAUTIMBUF times;
    times.actime = static_cast<int32_t>(stamp);
    times.modtime = static_cast<int32_t>(pSt->st_mtime);
    char szFd[32];
    FdPath(fd, szFd, sizeof(szFd));
    if (ORVAUtime(szFd, &times) != 0) {
        syslog(LOG_ERR, "%s:%d ORVAUtime(%s): (errno:%d %m)", szFile, line, szPath, errno);
    }
}

// nFd must be 1 or 2, the size of the arrays here. The paths are handed over in the order of rgFd,
// so for "-copy" the source comes first.
int AclTool(const char *szVerb, const int *rgFd, int nFd)
{
    char rgsz[2][32];
    int rgFlags[2];
    for (int i = 0; i < nFd; i++) {
        FdPath(rgFd[i], rgsz[i], sizeof(rgsz[i]));
        rgFlags[i] = fcntl(rgFd[i], F_GETFD);
        // The tool resolves /proc/self/fd in its own process, so the descriptors must stay open
        // across the exec. The old flags are kept to be put back after the run; a descriptor whose
        // flags cannot be read is left alone.
        if (rgFlags[i] >= 0) {
            (void)fcntl(rgFd[i], F_SETFD, rgFlags[i] & ~FD_CLOEXEC);
        }
    }
    const int rc = OLIBCProcExec(ORVA_COPY_ACL_TOOL, szVerb, rgsz[0], nFd > 1 ? rgsz[1] : nullptr, nullptr);
    for (int i = 0; i < nFd; i++) {
        if (rgFlags[i] >= 0) {
            (void)fcntl(rgFd[i], F_SETFD, rgFlags[i]);
        }
    }
    return rc;
}

void CopyAcl(int fdSrc, int fdDst, const char *szSrc, const char *szDst, const char *szFile, int line)
{
    const int rgFd[2] = {fdSrc, fdDst};
    if (AclTool("-copy", rgFd, 2) < 0) {
        syslog(LOG_ERR, "%s:%d Failed to copy ACL from [%s] to [%s]", szFile, line, szSrc, szDst);
    }
}

int EACopy(const At &src, const At &dst, const ORVACOPYOPT *pOpt, bool fMove, int srcType, int dstType, int fIndex)
{
    // The attribute data lives beside the entry: a call's top, named by its
    // path, is taken in its folder, opened once by that path.
    char rgName[2][kPath];
    // -1 marks a folder not opened here. Only folders opened in the loop below are closed on
    // return; descriptors that came in through src and dst stay the caller's.
    int rgFd[2] = {-1, -1};
    At rgAt[2] = {src, dst};
    orva::ScopeExit closeFds([&] {
        for (int fd : rgFd) {
            if (fd >= 0) {
                close(fd);
            }
        }
    });
    for (int i = 0; i < 2; i++) {
        if (rgAt[i].fdDir != AT_FDCWD) {
            continue;
        }
        char szParent[kPath];
        if (ParentOf(rgAt[i].szPath, szParent, sizeof(szParent)) != 0 ||
            LastOf(rgAt[i].szPath, rgName[i], sizeof(rgName[i])) != 0 ||
            (rgFd[i] = open(szParent, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            syslog(LOG_ERR, "%s:%d cannot open the folder of %s, errno=%d/%m", ORVA_SRC, __LINE__, rgAt[i].szPath,
                   errno);
            return -1;
        }
        rgAt[i].fdDir = rgFd[i];
        rgAt[i].szName = rgName[i];
    }
    const int withFolder = pOpt != nullptr ? static_cast<int>(pOpt->nEAOption) : 0;
    // Media indexing is on unless fNoMediaIndex is exactly 1, so null options leave it on.
    const int fMedia = pOpt != nullptr && pOpt->fNoMediaIndex == 1 ? 0 : 1;
    return ORVAEACopyAt(rgAt[0].fdDir, rgAt[0].szName, rgAt[0].szPath, rgAt[1].fdDir, rgAt[1].szName,
                        rgAt[1].szPath, fMove ? 1 : 0, withFolder, srcType, dstType, fIndex, fMedia);
}

// Returns 1 when szPath is the folder pDir or lies below it, 0 when it does not, and -1 when that
// could not be settled; a caller must not read -1 as "outside". szPath need not exist yet: for a
// missing "/a/b/new" the walk starts at "/a/b".
int IsAtOrBelow(const char *szPath, const struct stat *pDir)
{
    // The deepest existing folder of szPath, then up by "..": names are
    // never compared, so links and "." or ".." in either path cannot hide it.
    char szWalk[kPath];
    if (strlen(szPath) >= sizeof(szWalk)) {
        return -1;
    }
    strcpy(szWalk, szPath);
    int fd = -1;
    for (;;) {
        fd = open(szWalk, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            break;
        }
        // Only a missing entry or a non-folder is answered by trying the parent; an error such as
        // EACCES leaves the answer unknown.
        if (errno != ENOENT && errno != ENOTDIR) {
            return -1;
        }
        char szUp[kPath];
        if (ParentOf(szWalk, szUp, sizeof(szUp)) != 0 || strcmp(szUp, szWalk) == 0) {
            return -1;
        }
        strcpy(szWalk, szUp);
    }
    // The bound keeps the climb finite even if folders are moved about meanwhile; running out of
    // it gives -1.
    for (int depth = 0; depth < kPath; ++depth) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return -1;
        }
        if (st.st_dev == pDir->st_dev && st.st_ino == pDir->st_ino) {
            close(fd);
            return 1;
        }
        int fdUp = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        if (fdUp < 0) {
            return -1;
        }
        struct stat stUp;
        if (fstat(fdUp, &stUp) != 0) {
            close(fdUp);
            return -1;
        }
        // At the root ".." leads back to the same folder, so every level has been compared without
        // a match.
        if (stUp.st_dev == st.st_dev && stUp.st_ino == st.st_ino) {
            close(fdUp);
            return 0;  // the root
        }
        fd = fdUp;
    }
    close(fd);
    return -1;
}

}  // namespace orvacopy

extern "C" int ORVACopyIAclTool(const char *szVerb, const int *rgFd, int nFd)
{
    // AclTool does not check nFd itself, and a count above 2 would run past its two-entry arrays.
    ORVA_CHECK_ARG_QUIET(szVerb != nullptr && rgFd != nullptr && (nFd == 1 || nFd == 2), -1);
    return orvacopy::AclTool(szVerb, rgFd, nFd);
}
