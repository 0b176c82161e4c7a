#include <errno.h>
#include <stdint.h>

#include "orva/error.h"
#include "orva/user.h"
#include "account_internal.h"

int AccountISourceCheck(const char *szSource, OLIBBDB *pDb, const char *szSrc, int line)
{
    struct stat st;
    if (stat(szSource, &st) != 0) {
        uint32_t code;
        switch (errno) {
        case EACCES:
            code = ORVA_ERR_PERMISSION;
            break;
        case ENOMEM:
            code = ORVA_ERR_OUT_OF_MEMORY;
            break;
        case ENOENT:
            code = ORVA_ERR_NO_SOURCE;
            break;
        default:
            code = ORVA_ERR_STAT;
            break;
        }
        OLIBCErrSetEx(code, szSrc, line);
        return -1;
    }
    // Sync times are the 32-bit modification times.
    const int changed = OLIBCBdbIsNeedToRebuild(pDb, static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)));
    if (changed < 0) {
        return -1;
    }
    if (changed == 1) {
        return 1;
    }
    // A second is long: a source rewritten in the second its time was
    // stamped, after the stamp, shows that same time. Not written before the
    // file holding the stamp was, it counts as changed.
    struct stat stDb;
    const int fd = pDb->db->fd(pDb->db);
    if (fd >= 0 && fstat(fd, &stDb) == 0 &&
        (st.st_mtim.tv_sec > stDb.st_mtim.tv_sec ||
         (st.st_mtim.tv_sec == stDb.st_mtim.tv_sec && st.st_mtim.tv_nsec >= stDb.st_mtim.tv_nsec))) {
        return 1;
    }
    return 0;
}
