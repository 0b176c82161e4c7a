// What was moved onto the volume is made root's and durable before the run
// goes on: the next boot installs it as root, so whoever owned it in the
// upgrade folder must no longer be able to change it; and "mv" renames (or,
// across file systems, copies) without syncing, so a power cut after the
// flash was rewritten could lose the archive the new system needs.
//
// Making a file root's in place does not take it from whoever holds it open
// for writing already: a file that may have been someone else's is not
// sealed but replaced by a copy root makes itself.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "../core/core_internal.h"
#include "orva/copy.h"
#include "orva/errcheck.h"
#include "run_internal.h"

namespace {

constexpr mode_t kWriteByOthers = S_IWGRP | S_IWOTH;
// The copy's name in its private folder: nobody else can make anything there.
constexpr char kszCopy[] = "copy";

// Root's, without write bits for group and others; a file loses its set-id
// bits too (a change of owner drops them anyway).
mode_t SealedMode(const struct stat &st)
{
    const mode_t mode = st.st_mode & 07777 & ~kWriteByOthers;
    return S_ISDIR(st.st_mode) ? mode : mode & ~(S_ISUID | S_ISGID);
}

bool Sealed(const struct stat &st)
{
    return st.st_uid == 0 && st.st_gid == 0 && (st.st_mode & kWriteByOthers) == 0;
}

bool SealFd(int fd, const struct stat &st)
{
    return (Sealed(st) && (st.st_mode & 07777) == SealedMode(st)) ||
           (fchown(fd, 0, 0) == 0 && fchmod(fd, SealedMode(st)) == 0);
}

// EINVAL: the file system cannot sync this kind of file; nothing more to have.
bool SyncFd(int fd, const char *szPath)
{
    if (fsync(fd) == 0 || errno == EINVAL) {
        return true;
    }
    ORVA_LOG("fail to sync [%s] (errno = %d)", szPath, errno);
    return false;
}

void FolderOf(const char *szPath, char *szDir, size_t cbDir)
{
    const char *pSlash = strrchr(szPath, '/');
    if (pSlash == nullptr) {
        snprintf(szDir, cbDir, ".");
    } else {
        snprintf(szDir, cbDir, "%.*s", pSlash == szPath ? 1 : static_cast<int>(pSlash - szPath), szPath);
    }
}

const char *BaseOf(const char *szPath)
{
    const char *pSlash = strrchr(szPath, '/');
    return pSlash != nullptr ? pSlash + 1 : szPath;
}

bool SyncFolderOf(const char *szPath)
{
    char szDir[4096];
    FolderOf(szPath, szDir, sizeof(szDir));
    const int fd = open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("fail to sync [%s] (errno = %d)", szDir, errno);
        return false;
    }
    const bool fOk = SyncFd(fd, szDir);
    close(fd);
    return fOk;
}

using FileId = std::pair<dev_t, ino_t>;

FileId IdOf(const struct stat &st)
{
    return {st.st_dev, st.st_ino};
}

// Removes the folder of copies open at fd (status st) that stands at szPath:
// its copy through the descriptor, the folder by name only while the name
// is still that folder.
void RemoveCopyFolder(int fd, const struct stat &st, const char *szPath)
{
    unlinkat(fd, kszCopy, 0);
    struct stat stNow;
    if (lstat(szPath, &stNow) == 0 && IdOf(stNow) == IdOf(st) && rmdir(szPath) != 0) {
        ORVA_LOG("fail to remove [%s] (errno = %d)", szPath, errno);
    }
}

// Copies are made in a folder of root's alone beside the staged name and
// renamed into place from there: nobody else can open, swap or link them
// before they are root's and sealed. The folder is made at the first copy
// and removed with whatever a failed copy left in it.
class CopyPlace {
public:
    explicit CopyPlace(const char *szStaged) : m_szStaged(szStaged) {}
    CopyPlace(const CopyPlace &) = delete;
    CopyPlace &operator=(const CopyPlace &) = delete;
    ~CopyPlace()
    {
        if (m_fd < 0) {
            return;
        }
        RemoveCopyFolder(m_fd, m_st, m_szPath);
        close(m_fd);
    }

    // Whether the file is one of the copies made here.
    bool Made(const struct stat &st) const { return m_made.count(IdOf(st)) != 0; }

    // Puts at szName of the folder open at fdDir a new file of root's with
    // the bytes of the regular file open at fdSrc (status stSrc, read from
    // where it stands) and its sealed mode, synced, and syncs the folder.
    bool Replace(int fdSrc, const struct stat &stSrc, int fdDir, const char *szName, const char *szShow)
    {
        if (!Open()) {
            return false;
        }
        const int fdCopy = openat(m_fd, kszCopy, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st {};
        bool fOk = fdCopy >= 0 &&
                   ORVACopyFileCopyFd(fdSrc, fdCopy, static_cast<uint64_t>(stSrc.st_size), nullptr, nullptr) == 0;
        if (!fOk) {
            ORVA_LOG("fail to copy [%s] (errno = %d)", szShow, errno);
        } else if (fstat(fdCopy, &st) != 0 || st.st_size != stSrc.st_size) {
            ORVA_LOG("[%s] changed while it was copied", szShow);
            fOk = false;
        } else if (fchown(fdCopy, 0, 0) != 0 || fchmod(fdCopy, SealedMode(stSrc)) != 0) {
            ORVA_LOG("fail to make the copy of [%s] root's own (errno = %d)", szShow, errno);
            fOk = false;
        }
        fOk = fOk && SyncFd(fdCopy, szShow);
        if (fdCopy >= 0 && close(fdCopy) != 0 && fOk) {
            ORVA_LOG("fail to copy [%s] (errno = %d)", szShow, errno);
            fOk = false;
        }
        if (fOk && renameat(m_fd, kszCopy, fdDir, szName) != 0) {
            ORVA_LOG("fail to put the copy of [%s] in place (errno = %d)", szShow, errno);
            fOk = false;
        }
        if (!fOk) {
            unlinkat(m_fd, kszCopy, 0);
            return false;
        }
        m_made.insert(IdOf(st));
        return SyncFd(fdDir, szShow);
    }

private:
    bool Open()
    {
        if (m_fd >= 0) {
            return true;
        }
        char szDir[PATH_MAX];
        FolderOf(m_szStaged, szDir, sizeof(szDir));
        const int cch = snprintf(m_szPath, sizeof(m_szPath), "%s/.%.200s.XXXXXX", szDir, BaseOf(m_szStaged));
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof(m_szPath) || mkdtemp(m_szPath) == nullptr) {
            ORVA_LOG("fail to make a folder for the copies beside [%s] (errno = %d)", m_szStaged, errno);
            return false;
        }
        // Someone who may write beside it may have swapped it meanwhile.
        m_fd = open(m_szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0 || fstat(m_fd, &m_st) != 0 || m_st.st_uid != 0 || (m_st.st_mode & 077) != 0) {
            ORVA_LOG("[%s] is not the folder made for the copies (errno = %d)", m_szPath, errno);
            if (m_fd >= 0) {
                close(m_fd);
                m_fd = -1;
            }
            return false;
        }
        return true;
    }

    const char *m_szStaged;
    char m_szPath[PATH_MAX] = "";
    int m_fd = -1;
    struct stat m_st {};
    std::set<FileId> m_made;
};

// The entry szName of the folder open at fdParent, a regular file with the
// status st, replaced by root's own copy.
bool CopyEntry(CopyPlace &place, int fdParent, const char *szName, const struct stat &st)
{
    const int fd = openat(fdParent, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat stSrc;
    bool fOk = fd >= 0 && fstat(fd, &stSrc) == 0 && S_ISREG(stSrc.st_mode) && IdOf(stSrc) == IdOf(st);
    if (!fOk) {
        ORVA_LOG("[%s] is not the file moved there (errno = %d)", szName, errno);
    }
    fOk = fOk && place.Replace(fd, stSrc, fdParent, szName, szName);
    if (fd >= 0) {
        close(fd);
    }
    return fOk;
}

// Each entry below a folder already sealed: its writers can no longer swap
// it, and a link there is changed itself, never what it names. A file that
// may have been open for writing by someone else (see UPDTIRootsAlone; its
// folder as it was before it was sealed) is copied, never changed itself.
bool SealTree(int fdDir, const struct stat &stDir, CopyPlace &place)
{
    std::set<FileId> foreign;  // folders that were not root's alone
    if (!UPDTIRootsFolder(stDir)) {
        foreign.insert(IdOf(stDir));
    }
    bool fOk = true;
    const int ret = UPDTIWalkTree(fdDir, [&](int fdParent, const char *szName, int fdSelf, const struct stat &st) {
        if (fdSelf >= 0) {
            if (!UPDTIRootsFolder(st)) {
                foreign.insert(IdOf(st));
            }
            fOk = fOk && SealFd(fdSelf, st);
            return UPDTI_WALK_ON;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            // A FIFO, socket or device may be a second name of someone
            // else's: made root's it would be taken from him. Nothing the
            // next boot installs is of that kind.
            ORVA_LOG("[%s] is no folder, file or link: not staged", szName);
            if (unlinkat(fdParent, szName, 0) != 0) {
                ORVA_LOG("fail to remove [%s] (errno = %d)", szName, errno);
                fOk = false;
            }
            return UPDTI_WALK_ON;
        }
        if (S_ISREG(st.st_mode)) {
            if (place.Made(st)) {
                return UPDTI_WALK_ON;  // a copy met again where the listing saw its rename
            }
            struct stat stParent;
            const bool fInRoots = fstat(fdParent, &stParent) == 0 && foreign.count(IdOf(stParent)) == 0;
            if (!UPDTIRootsAlone(st, fInRoots)) {
                fOk = fOk && CopyEntry(place, fdParent, szName, st);
                return fOk ? UPDTI_WALK_ON : UPDTI_WALK_STOP;
            }
        }
        if (fchownat(fdParent, szName, 0, 0, AT_SYMLINK_NOFOLLOW) != 0 ||
            (!S_ISLNK(st.st_mode) && fchmodat(fdParent, szName, SealedMode(st), AT_SYMLINK_NOFOLLOW) != 0)) {
            fOk = false;
        }
        return UPDTI_WALK_ON;
    });
    return ret == 0 && fOk;
}

}  // namespace

bool UPDTIRootsFolder(const struct stat &st)
{
    return st.st_uid == 0 && (st.st_mode & kWriteByOthers) == 0;
}

bool UPDTIRootsAlone(const struct stat &st, bool fInRootsFolder)
{
    return fInRootsFolder && st.st_uid == 0 && st.st_nlink == 1 && (st.st_mode & kWriteByOthers) == 0;
}

void UPDTIRemoveCopyLeftovers(const char *szStaged)
{
    char szDir[PATH_MAX];
    FolderOf(szStaged, szDir, sizeof(szDir));
    const int fdDir = open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *pDir = fdDir >= 0 ? fdopendir(fdDir) : nullptr;
    if (pDir == nullptr) {
        if (fdDir >= 0) {
            close(fdDir);
        }
        return;
    }
    const std::string prefix = std::string(".") + BaseOf(szStaged) + ".";
    while (const struct dirent *pEnt = readdir(pDir)) {
        const char *szName = pEnt->d_name;
        if (strlen(szName) != prefix.size() + 6 || strncmp(szName, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        // Only a folder this staging could have made: nobody else can have
        // put anything in it.
        const int fd = openat(fdDir, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        char szPath[PATH_MAX];
        const int cch = snprintf(szPath, sizeof(szPath), "%s/%s", szDir, szName);
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == 0 && (st.st_mode & 077) == 0 && cch > 0 &&
            static_cast<size_t>(cch) < sizeof(szPath)) {
            RemoveCopyFolder(fd, st, szPath);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    closedir(pDir);
}

bool UPDTIStageCopy(int fdSrc, const struct stat &stSrc, const char *szDst)
{
    char szDir[PATH_MAX];
    FolderOf(szDst, szDir, sizeof(szDir));
    const int fdDir = open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) {
        ORVA_LOG("fail to open [%s] (errno = %d)", szDir, errno);
        return false;
    }
    CopyPlace place(szDst);
    const bool fOk = place.Replace(fdSrc, stSrc, fdDir, BaseOf(szDst), szDst);
    close(fdDir);
    return fOk;
}

bool UPDTISettleStaged(const char *szPath, bool fDir)
{
    const int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (fDir ? O_DIRECTORY : 0));
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || (fDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
        ORVA_LOG("[%s] is not the %s moved there (errno = %d)", szPath, fDir ? "folder" : "file", errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    if (!fDir && !UPDTIRootsAlone(st, true)) {
        // What the move put there may be held open for writing by another.
        const bool fCopied = UPDTIStageCopy(fd, st, szPath);
        close(fd);
        return fCopied;
    }
    CopyPlace place(szPath);
    bool fOk = SealFd(fd, st) && (!fDir || SealTree(fd, st, place)) && fstat(fd, &st) == 0 && Sealed(st);
    if (!fOk) {
        ORVA_LOG("fail to make [%s] root's own (errno = %d)", szPath, errno);
    }
    fOk = fOk && SyncFd(fd, szPath) && SyncFolderOf(szPath);
    close(fd);
    return fOk;
}
