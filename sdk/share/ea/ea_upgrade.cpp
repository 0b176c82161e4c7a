#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/eas.h"
#include "orva/errcheck.h"
#include "orva/smbattr.h"

namespace {

bool Exists(int dirFd, const char *szName)
{
    struct stat st;
    return fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// An old attribute file: a regular file of the per-file folder whose name
// neither begins with "ORVA" nor holds a ":". Links are never taken.
bool IsOldAttrFile(int dirFd, const char *szName, struct stat *pSt)
{
    return strcmp(szName, ".") != 0 && strcmp(szName, "..") != 0 &&
           strncmp(szName, ORVA_EA_PREFIX, 4) != 0 && strchr(szName, ':') == nullptr &&
           fstatat(dirFd, szName, pSt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(pSt->st_mode);
}

// Removes the per-file folder when it is empty; ENOTEMPTY and ENOENT are
// no failure. A link or file in its place is left.
int RemoveFolderIfEmpty(int eaFd, const char *szName, int ret)
{
    struct stat st;
    if (eaFd < 0 || fstatat(eaFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        return ret;
    }
    if (unlinkat(eaFd, szName, AT_REMOVEDIR) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
        ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
        return -1;
    }
    return ret;
}

// Carries the Mac attributes of the converted resource stream over to the
// file itself. Only a regular file of one name or a folder is changed:
// anything else (a link planted in the file's place, or a second name of
// another's file, whose write bits would open it to all) is left as it is.
int ApplyMacAttrs(const EAName &entry, int eaFd, const char *szStreamName)
{
    const int fdStream = openat(eaFd, szStreamName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fdStream < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    int fHidden = 0;
    int fReadOnly = 0;
    const int rc = EAIMacAttrRead(fdStream, &fHidden, &fReadOnly);
    close(fdStream);
    if (rc != 0) {
        return -1;
    }
    const int fd = openat(entry.fd, entry.szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    orva::ScopeExit closeFd([&] { close(fd); });
    struct stat st;
    if (fstat(fd, &st) != 0 || !((S_ISREG(st.st_mode) && st.st_nlink == 1) || S_ISDIR(st.st_mode))) {
        return -1;
    }
    fHidden = fHidden || (ORVASmbAttrGet(&st) & ORVA_SMB_ATTR_HIDDEN) != 0;
    fReadOnly = fReadOnly || (st.st_mode & 0222) == 0;
    const mode_t mode = fReadOnly ? (st.st_mode & 07777 & ~0222) : ((st.st_mode & 07777) | 0222);
    const int rcMode = fchmod(fd, mode);
    // The kernel's call takes a path only: the entry still at its name.
    struct stat stNow;
    if (fstatat(entry.fd, entry.szName, &stNow, AT_SYMLINK_NOFOLLOW) != 0 || stNow.st_dev != st.st_dev ||
        stNow.st_ino != st.st_ino) {
        return rcMode - 1;
    }
    const int rcCall =
        ORVASmbVisibilitySet(entry.szPath, fHidden ? ORVA_SMB_VISIBILITY_HIDDEN : ORVA_SMB_VISIBILITY_SHOWN);
    return rcMode + rcCall;
}

int UpgradeResource(const EAName &entry)
{
    char szOld[ORVA_EA_PATH_BUF];
    char szNew[ORVA_EA_PATH_BUF];
    char szFolder[ORVA_EA_PATH_BUF];
    if (EAPath(ORVA_EA_MODE_FOLDER, entry.szPath, ORVA_EA_OLD_RESOURCE, szOld, sizeof(szOld)) != 0 ||
        EAPath(ORVA_EA_MODE_FLAT, entry.szPath, ORVA_EA_RESOURCE, szNew, sizeof(szNew)) != 0 ||
        ORVAEADirPath(ORVA_EA_MODE_FOLDER, entry.szPath, szFolder, sizeof(szFolder)) != 0) {
        return -1;
    }
    const char *szNewName = EAILast(szNew);
    EAFd ea(EAIOpenDirAt(entry.fd, ORVA_EA_DIR));
    if (ea.fd < 0) {
        return 2;  // no "@eaDir" (or a link in its place): nothing of ours
    }
    if (Exists(ea.fd, szNewName)) {
        return 1;
    }
    const char *szFolderName = EAILast(szFolder);
    EAFd folder(EAIOpenDirAt(ea.fd, szFolderName));
    if (folder.fd < 0 || !Exists(folder.fd, ORVA_EA_OLD_RESOURCE)) {
        return 2;
    }
    if (renameat(folder.fd, ORVA_EA_OLD_RESOURCE, ea.fd, szNewName) != 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    (void)ApplyMacAttrs(entry, ea.fd, szNewName);
    return RemoveFolderIfEmpty(ea.fd, szFolderName, 0);
}

int UpgradeOther(const EAName &entry, const char *szStream)
{
    char szOld[ORVA_EA_PATH_BUF];
    char szFolder[ORVA_EA_PATH_BUF];
    if (EAPath(ORVA_EA_MODE_FOLDER, entry.szPath, szStream, szOld, sizeof(szOld)) != 0 ||
        ORVAEADirPath(ORVA_EA_MODE_FOLDER, entry.szPath, szFolder, sizeof(szFolder)) != 0) {
        return -1;
    }
    const char *szOldName = EAILast(szOld);
    // Only the stream's own ":" counts, never one of the file's name.
    char szNewName[NAME_MAX + 1];
    if (strlen(szOldName) > NAME_MAX) {
        ORVA_ERR_SET(ORVA_ERR_EA_NAME_TOO_LONG);
        return -1;
    }
    strcpy(szNewName, szOldName);
    if (char *pColon = strrchr(szNewName, ':'); pColon != nullptr) {
        *pColon = '@';
    }
    EAFd ea(EAIOpenDirAt(entry.fd, ORVA_EA_DIR));
    EAFd folder(ea.fd < 0 ? -1 : EAIOpenDirAt(ea.fd, EAILast(szFolder)));
    if (folder.fd < 0) {
        return 2;
    }
    if (Exists(folder.fd, szNewName)) {
        return 1;
    }
    if (!Exists(folder.fd, szOldName)) {
        return 2;
    }
    if (renameat(folder.fd, szOldName, folder.fd, szNewName) != 0) {
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    return 0;
}

// The newest access time (whole seconds) among the old attribute files.
time_t NewestOldFile(int folderFd)
{
    time_t ta = 0;
    const int fdWalk = folderFd < 0 ? -1 : dup(folderFd);
    DIR *pDir = fdWalk < 0 ? nullptr : fdopendir(fdWalk);
    if (pDir == nullptr) {
        if (fdWalk >= 0) {
            close(fdWalk);
        }
        return 0;
    }
    rewinddir(pDir);
    while (struct dirent *pEnt = readdir(pDir)) {
        struct stat st;
        if (IsOldAttrFile(folderFd, pEnt->d_name, &st) && st.st_atim.tv_sec > ta) {
            ta = st.st_atim.tv_sec;
        }
    }
    closedir(pDir);
    return ta;
}

// Reads the whole old file szName of the per-file folder (checked to be
// the entry the walk found) into *ppBuf, grown as needed. Its size, or -1.
ssize_t ReadOldFile(int folderFd, const char *szName, const struct stat &stEntry, char **ppBuf, size_t *pcbBuf)
{
    const int fd = openat(folderFd, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFd([&] { close(fd); });
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != stEntry.st_dev || st.st_ino != stEntry.st_ino) {
        ORVA_ERR_SET(ORVA_ERR_EA_CHMOD);  // stat failed (or the entry was swapped)
        return -1;
    }
    const size_t cb = static_cast<size_t>(st.st_size);
    if (cb + 1 > *pcbBuf) {
        char *pNew = static_cast<char *>(realloc(*ppBuf, cb + 1));
        if (pNew == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            return -1;
        }
        *ppBuf = pNew;
        *pcbBuf = cb + 1;
    }
    size_t cbDone = 0;
    while (cbDone < cb) {
        const ssize_t cbRead = read(fd, *ppBuf + cbDone, cb - cbDone);
        if (cbRead < 0 && errno == EINTR) {
            continue;
        }
        if (cbRead <= 0) {
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        cbDone += static_cast<size_t>(cbRead);
    }
    return static_cast<ssize_t>(cb);
}

// Writes every old attribute file into the new stream file; a file that
// fails is logged and left, and only a written (synced) one is deleted.
void ConvertOldFiles(int folderFd, ORVAEASTREAM *pStream)
{
    const int fdWalk = dup(folderFd);
    DIR *pDir = fdWalk < 0 ? nullptr : fdopendir(fdWalk);
    if (pDir == nullptr) {
        if (fdWalk >= 0) {
            close(fdWalk);
        }
        return;
    }
    rewinddir(pDir);
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        char szName[NAME_MAX + 1];
        strncpy(szName, pEnt->d_name, NAME_MAX);
        szName[NAME_MAX] = '\0';
        struct stat st;
        if (!IsOldAttrFile(folderFd, szName, &st)) {
            continue;
        }
        const ssize_t cb = ReadOldFile(folderFd, szName, st, &pBuf, &cbBuf);
        if (cb < 0) {
            continue;
        }
        if (ORVAEASWrite(pStream, szName, pBuf, static_cast<uint32_t>(cb), 0, ORVA_EAS_WRITE_OVERWRITE) < 0) {
            ORVA_LOG("ORVAEASWrite error, OrvaErr=[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
            continue;
        }
        (void)unlinkat(folderFd, szName, 0);
    }
    free(pBuf);
    closedir(pDir);
}

int UpgradeAttr(const EAName &entry)
{
    char szNew[ORVA_EA_PATH_BUF];
    char szFolder[ORVA_EA_PATH_BUF];
    if (EAPath(ORVA_EA_MODE_FLAT, entry.szPath, ORVA_EA_STREAM, szNew, sizeof(szNew)) != 0 ||
        ORVAEADirPath(ORVA_EA_MODE_FOLDER, entry.szPath, szFolder, sizeof(szFolder)) != 0) {
        return -1;
    }
    const char *szNewName = EAILast(szNew);
    int eaFd = EAIOpenDirAt(entry.fd, ORVA_EA_DIR);
    if (eaFd < 0 && errno != ENOENT) {
        return 2;  // a link or a file in the place of "@eaDir": nothing of ours
    }
    orva::ScopeExit closeEa([&] {
        if (eaFd >= 0) {
            close(eaFd);
        }
    });
    if (eaFd >= 0 && Exists(eaFd, szNewName)) {
        return 1;
    }
    const char *szFolderName = EAILast(szFolder);
    const int folderFd = eaFd < 0 ? -1 : EAIOpenDirAt(eaFd, szFolderName);
    orva::ScopeExit closeFolder([&] {
        if (folderFd >= 0) {
            close(folderFd);
        }
    });
    const time_t ta = NewestOldFile(folderFd);

    char szSide[ORVA_EA_PATH_BUF];
    if (ORVAEAADPath(entry.szPath, szSide, sizeof(szSide)) != 0) {
        return OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG ? 0 : -1;
    }
    // The access time is taken before the check reads the file (which may
    // move it to now).
    time_t tb = 0;
    struct stat stSide;
    const char *szSideName = EAILast(szSide);
    if (fstatat(entry.fd, szSideName, &stSide, AT_SYMLINK_NOFOLLOW) == 0 && EAICheckADFile(entry.fd, szSideName) == 0) {
        tb = stSide.st_atim.tv_sec;
    }
    if (ta == 0 && tb == 0) {
        return 2;
    }
    int ret = 0;
    if (tb < ta) {
        // ta > 0: the per-file folder, and so "@eaDir", exist.
        const int fd = openat(eaFd, szNewName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0777);
        if (fd < 0) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return RemoveFolderIfEmpty(eaFd, szFolderName, -1);
        }
        (void)fchmod(fd, 0777);  // the caller's umask does not decide
        ORVAEASTREAM *pStream = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
        if (pStream != nullptr) {
            ConvertOldFiles(folderFd, pStream);
            ORVAEASClose(pStream);
        }
        // A stream file that got nothing would pass for current and hide
        // the old files for good: it goes again.
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size == 0) {
            (void)unlinkat(eaFd, szNewName, 0);
        }
        close(fd);
        if (pStream == nullptr) {
            ret = -1;
        }
    } else {
        if (eaFd < 0) {
            int fMade = 0;
            eaFd = EAIMakeDirAt(entry.fd, ORVA_EA_DIR, true, &fMade);
            if (eaFd < 0) {
                return -1;
            }
            if (fMade) {
                (void)EAIApplyDirAcl(eaFd);
            }
        }
        if (renameat(entry.fd, szSideName, eaFd, szNewName) != 0) {
            ORVA_ERR_SET(ORVA_ERR_RENAME);
            return -1;
        }
    }
    return RemoveFolderIfEmpty(eaFd, szFolderName, ret);
}

}  // namespace

int EAIUpgrade(const EAName &entry, const char *szStream)
{
    if (strcmp(szStream, ORVA_EA_STREAM) == 0) {
        return UpgradeAttr(entry);
    }
    if (strcmp(szStream, ORVA_EA_RESOURCE) == 0) {
        return UpgradeResource(entry);
    }
    ORVA_CHECK_ARG_QUIET(strncmp(szStream, ORVA_EA_PREFIX, 4) == 0, -1);
    return UpgradeOther(entry, szStream);
}

extern "C" int ORVAEAUpgrade(const char *szPath, const char *szStream)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szStream != nullptr, -1);
    EAName entry;
    if (entry.Open(szPath) < 0) {
        ORVA_CHECK_ARG_QUIET(strcmp(szStream, ORVA_EA_STREAM) == 0 || strcmp(szStream, ORVA_EA_RESOURCE) == 0 ||
                                 strncmp(szStream, ORVA_EA_PREFIX, 4) == 0,
                             -1);
        return 2;  // no folder of the file: nothing of ours
    }
    return EAIUpgrade(entry, szStream);
}
