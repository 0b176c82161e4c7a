/*
 * Stamps the share database with the modification time of the open smb.conf, so that a later check
 * can tell whether the file has changed since.
 */
#include <errno.h>
#include <sys/stat.h>

#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "share_internal.h"

int ShareDbConfSyncTimeSet(OLIBBDB *pDb, int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ORVA_LOG("stat() [%s] failed, errno=%d/%m", ORVA_SMB_CONF, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    // After smb.conf was written: dated later than it.
    struct timespec date;
    // The first call fills date for the second, and a failure there skips the stamp. The time is
    // kept in 32 bits: 2147483648 is stored as -2147483648, so a comparison must narrow the file's
    // time the same way.
    if (AccountIStampDate(pDb, &st.st_mtim, &date) != 0 ||
        AccountIStampSyncTime(pDb, static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)), &date) != 0) {
        ORVA_LOG("OLIBCBdbConfSyncTimeSet() failed!! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
