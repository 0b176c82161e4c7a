#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"
#include "orva/ownfile.h"

/* Every cache gets the same page size, whatever the file system reports:
 * a nearly empty cache (meta page and root page) is then exactly 8192 bytes,
 * the size below which the caches' owners count a file as damaged. An
 * existing file keeps the page size it was made with. */
static const u_int kPageSize = 4096;

namespace {

DB *Open(const char *szPath, int flags, int fDup, mode_t mode)
{
    BTREEINFO info;
    memset(&info, 0, sizeof(info));
    info.psize = kPageSize;
    if (fDup == 1) {
        info.flags = R_DUP;
    }
    return dbopen(szPath, flags, static_cast<int>(mode), DB_BTREE, &info);
}

/* The engine also answers EINVAL for a btree of the other duplicates
 * setting: only a file that opens neither way is not a database. */
bool IsDatabase(const char *szPath, int fDup)
{
    DB *db = Open(szPath, O_RDONLY, fDup == 1 ? 0 : 1, 0);
    if (db == nullptr) {
        return false;
    }
    db->close(db);
    return true;
}

/* A cache root opens must be its own plain file: the engine follows links
 * (it ignores O_NOFOLLOW), so a link or a file planted by someone else in a
 * shared folder would have root read it as current and write through it. */
bool IsRootsOwnFile(const struct stat &stFd, const struct stat &stPath)
{
    return S_ISREG(stFd.st_mode) && S_ISREG(stPath.st_mode) && stFd.st_dev == stPath.st_dev &&
           stFd.st_ino == stPath.st_ino && stFd.st_nlink == 1 && stFd.st_uid == 0;
}

/* A missing cache made for root: the engine makes the new file itself, in
 * a folder beside szPath that only root can reach, and link() then gives it
 * its name, which never follows or replaces what stands there; the caller
 * opens it there as an existing cache. The engine so never meets the empty
 * file an own open would make first (it reports one on standard error as
 * damaged). 0, or -1 with errno (EEXIST: something stands at the name);
 * on failure the caller makes the file in place. */
int CreateAside(const char *szPath, int fDup, mode_t mode)
{
    const char *szSlash = strrchr(szPath, '/');
    char szDir[4096];
    const int cchDir = szSlash == nullptr ? 1 : static_cast<int>(szSlash - szPath);
    if (snprintf(szDir, sizeof(szDir), "%.*s/.bdbXXXXXX", cchDir, szSlash == nullptr ? "." : szPath) >=
        static_cast<int>(sizeof(szDir))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (mkdtemp(szDir) == nullptr) {
        return -1;
    }
    char szAside[sizeof(szDir) + 4];
    snprintf(szAside, sizeof(szAside), "%s/new", szDir);
    DB *db = Open(szAside, O_RDWR | O_CREAT | O_EXCL, fDup, mode);
    const int ret = db != nullptr && db->close(db) == 0 && link(szAside, szPath) == 0 ? 0 : -1;
    const int err = errno;
    // A create that failed leaves the engine's own temporary beside it.
    char szEngineTmp[sizeof(szDir) + 12];
    snprintf(szEngineTmp, sizeof(szEngineTmp), "%s/__db.new", szDir);
    if ((unlink(szAside) != 0 && errno != ENOENT) || (unlink(szEngineTmp) != 0 && errno != ENOENT) ||
        rmdir(szDir) != 0) {
        ORVA_LOG("[%s] errno=%d/%m, folder left.", szDir, errno);
    }
    errno = err;
    return ret;
}

bool SameFile(const struct stat &stFd, const struct stat &stPath)
{
    return stFd.st_dev == stPath.st_dev && stFd.st_ino == stPath.st_ino;
}

void Refuse(const char *szPath)
{
    ORVA_ERR_SET(ORVA_ERR_DB_INVALID);
    unlink(szPath);
    ORVA_LOG("[%s] format error, remove it.", szPath);
}

/* The error code of an open that failed with err, for what both the own
 * open and the engine's can answer. */
void OpenFailed(int err)
{
    switch (err) {
    case ENOENT:
        ORVA_ERR_SET(ORVA_ERR_DB_NOT_EXIST);
        break;
    case EACCES:
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        break;
    case ENOSPC:
        ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
        break;
    default:
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        break;
    }
}

/* Error code and log for a file root could not take (OLIBCFileOwnOpen):
 * what is not root's own regular file is removed as a planted one. */
void OwnOpenFailed(const char *szPath, int err)
{
    if (err == ELOOP || err == EINVAL || err == EPERM) {
        Refuse(szPath);
    } else {
        OpenFailed(err);
    }
}

}  // namespace

extern "C" OLIBBDB *OLIBCBdbOpenMode(const char *szPath, int flags, int fDup, mode_t mode)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szPath && '\0' != szPath[0], nullptr);
    mode &= 07777;
    const bool fRoot = geteuid() == 0;
    struct stat stPath;
    const bool fExisted = lstat(szPath, &stPath) == 0;
    if (fRoot && fExisted && S_ISLNK(stPath.st_mode)) {
        Refuse(szPath);
        errno = EINVAL;
        return nullptr;
    }
    OLIBBDB *pDb = nullptr;
    struct stat stFd;
    for (int cAttempt = 1;; cAttempt++) {
        // As root the path must first hold root's own regular file with one
        // name (made with exactly mode when missing and asked for), which no
        // one else can take away from a sticky folder such as "/tmp": the
        // engine, which opens and later reopens the file by its path, then
        // never meets a link or a FIFO (whose read would wait for ever). A
        // file root put there meanwhile is seen below and opened again.
        int fdOwn = -1;
        // A missing cache is made whole first; when that fails, the own
        // open below makes it empty in place.
        if (fRoot && cAttempt == 1 && !fExisted && (flags & O_CREAT) != 0) {
            CreateAside(szPath, fDup, mode);
        }
        if (fRoot) {
            fdOwn = OLIBCFileOwnOpen(szPath, O_RDONLY | O_NONBLOCK | (flags & O_CREAT), mode);
            struct stat stNow;
            const int err = errno;
            // A folder of root's is no cache, and nothing a read waits on:
            // the engine refuses it itself.
            if (fdOwn < 0 && !(err == EINVAL && lstat(szPath, &stNow) == 0 && S_ISDIR(stNow.st_mode) &&
                               stNow.st_uid == 0)) {
                OwnOpenFailed(szPath, err);
                errno = err == ELOOP || err == EPERM ? EINVAL : err;
                return nullptr;
            }
        }
        pDb = static_cast<OLIBBDB *>(calloc(1, sizeof(OLIBBDB)));
        if (pDb == nullptr) {
            if (fdOwn >= 0) {
                close(fdOwn);
            }
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        pDb->db = Open(szPath, flags, fDup, mode);
        if (pDb->db == nullptr) {
            const int err = errno;
            const bool fDatabase = err == EINVAL && IsDatabase(szPath, fDup);
            if (fdOwn >= 0) {
                close(fdOwn);
            }
            if (fDatabase) {
                ORVA_ERR_SET(ORVA_ERR_OPEN);
                ORVA_LOG("[%s] duplicate-keys setting differs, kept.", szPath);
            } else if (err == EINVAL) {
                Refuse(szPath);
            } else {
                OpenFailed(err);
                if (err != EACCES && err != ENOSPC && err != ENOENT) {
                    errno = err;
                    syslog(LOG_NOTICE, "%s:%d errno=%d/%m, dbopen failed.", ORVA_SRC, __LINE__, err);
                }
            }
            free(pDb);
            errno = err;
            return nullptr;
        }
        // Checked on the open descriptor against the path: the path could
        // meanwhile name another file.
        struct stat stOwn;
        const bool fOwnChecked = fdOwn < 0 || fstat(fdOwn, &stOwn) == 0;
        if (fdOwn >= 0) {
            close(fdOwn);
        }
        const int fd = pDb->db->fd(pDb->db);
        if (fd < 0 || fstat(fd, &stFd) != 0 || !fOwnChecked) {
            const int err = errno;
            ORVA_LOG("errno=%d/%m, fstat failed.", err);
            pDb->db->close(pDb->db);
            free(pDb);
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            errno = err;
            return nullptr;
        }
        if (fRoot) {
            const bool fPathThere = lstat(szPath, &stPath) == 0;
            if (!fPathThere || !SameFile(stFd, stPath) || !SameFile(stFd, stOwn)) {
                // The caches are replaced by rename: another process put a new
                // file at the path after this open. The file opened is no
                // longer the cache, and the one at the path is not planted.
                const int err = fPathThere ? EAGAIN : errno;
                pDb->db->close(pDb->db);
                free(pDb);
                if (fPathThere && cAttempt < 3) {
                    continue;
                }
                ORVA_ERR_SET(fPathThere ? ORVA_ERR_OPEN : ORVA_ERR_DB_NOT_EXIST);
                errno = err;
                return nullptr;
            }
            if (!IsRootsOwnFile(stFd, stPath)) {
                pDb->db->close(pDb->db);
                free(pDb);
                Refuse(szPath);
                errno = EINVAL;
                return nullptr;
            }
        }
        break;
    }
    // A new file gets exactly the mode asked for, whatever the umask; an
    // existing one only loses bits outside it, so a tighter cache stays so.
    const mode_t modeNow = stFd.st_mode & 07777;
    const mode_t modeWant = fExisted ? (modeNow & mode) : mode;
    if (modeWant != modeNow && (fRoot || !fExisted) && fchmod(pDb->db->fd(pDb->db), modeWant) != 0) {
        ORVA_LOG("errno=%d/%m, chmod failed.", errno);
    }
    pDb->cursorType = OLIB_BDB_CURSOR_NEXT;
    return pDb;
}
