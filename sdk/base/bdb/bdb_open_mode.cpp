#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"

static DB *Open(const char *szPath, int flags, int fDup, mode_t mode)
{
    BTREEINFO info;
    memset(&info, 0, sizeof(info));
    info.flags = R_DUP;
    return dbopen(szPath, flags, static_cast<int>(mode), DB_BTREE, fDup == 1 ? &info : nullptr);
}

/* The engine also answers EINVAL for a btree of the other duplicates
 * setting: only a file that opens neither way is not a database. */
static bool IsDatabase(const char *szPath, int fDup)
{
    DB *db = Open(szPath, O_RDONLY, fDup == 1 ? 0 : 1, 0);
    if (db == nullptr) {
        return false;
    }
    db->close(db);
    return true;
}

extern "C" OLIBBDB *OLIBCBdbOpenMode(const char *szPath, int flags, int fDup, mode_t mode)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szPath && '\0' != szPath[0], nullptr);
    OLIBBDB *pDb = static_cast<OLIBBDB *>(calloc(1, sizeof(OLIBBDB)));
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pDb->db = Open(szPath, flags, fDup, mode);
    if (pDb->db == nullptr) {
        const int err = errno;
        switch (err) {
        case EINVAL:
            if (IsDatabase(szPath, fDup)) {
                ORVA_ERR_SET(ORVA_ERR_OPEN);
                ORVA_LOG("[%s] duplicate-keys setting differs, kept.", szPath);
                break;
            }
            ORVA_ERR_SET(ORVA_ERR_DB_INVALID);
            unlink(szPath);
            ORVA_LOG("[%s] format error, remove it.", szPath);
            break;
        case EACCES:
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
            break;
        case ENOSPC:
            ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
            break;
        case ENOENT:
            ORVA_ERR_SET(ORVA_ERR_DB_NOT_EXIST);
            break;
        default:
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            errno = err;
            syslog(LOG_NOTICE, "%s:%d errno=%d/%m, dbopen failed.", ORVA_SRC, __LINE__, err);
            break;
        }
        free(pDb);
        errno = err;
        return nullptr;
    }
    if (geteuid() == 0) {
        // On the open descriptor: a path could meanwhile name another file.
        const int fd = pDb->db->fd(pDb->db);
        if (fd < 0 || fchmod(fd, mode) != 0) {
            ORVA_LOG("errno=%d/%m, chmod failed.", errno);
        }
    }
    pDb->cursorType = OLIB_BDB_CURSOR_NEXT;
    return pDb;
}
