#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "account_internal.h"

int AccountIStampSyncTime(OLIBBDB *pDb, int32_t time, const struct timespec *pDate)
{
    // Written now, so that no flush at the close dates the file again.
    if (OLIBCBdbConfSyncTimeSet(pDb, time) != 0 || OLIBCBdbSync(pDb) != 0) {
        return -1;
    }
    // The date its check compares the sources with: the last writes above
    // dated it later than a build's reads began.
    const int fd = pDb->db->fd(pDb->db);
    const struct timespec rgTimes[2] = {{0, UTIME_OMIT}, *pDate};
    if (fd < 0 || futimens(fd, rgTimes) != 0) {
        ORVA_LOG("fail to date the cache file. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 0;
}
