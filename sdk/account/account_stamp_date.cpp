#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "orva/errcheck.h"
#include "account_internal.h"

namespace {

bool Later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The file's modification time set to the file clock's now, read back.
bool ReadClock(int fd, struct timespec *pNow)
{
    struct stat st;
    if (futimens(fd, nullptr) != 0 || fstat(fd, &st) != 0) {
        return false;
    }
    *pNow = st.st_mtim;
    return true;
}

}  // namespace

int AccountIStampDate(OLIBBDB *pDb, const struct timespec *pNewest, struct timespec *pDate)
{
    const int fd = pDb->db->fd(pDb->db);
    if (fd < 0 || !ReadClock(fd, pDate)) {
        ORVA_LOG("fail to date the cache file. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    // File times come from a coarse clock: a source written in the tick of
    // the reading carries the reading itself, whether it was written before
    // or after it. Past that tick, what was written before is older than the
    // date and nothing written later is. A source dated more than a second
    // ahead of the clock is not waited for.
    const struct timespec pause = {0, 500000};
    for (int i = 0; i < 100 && !Later(*pDate, *pNewest) && pNewest->tv_sec - pDate->tv_sec <= 1; i++) {
        nanosleep(&pause, nullptr);
        if (!ReadClock(fd, pDate)) {
            ORVA_LOG("fail to date the cache file. errno=%d/%m", errno);
            ORVA_ERR_SET(ORVA_ERR_STAT);
            return -1;
        }
    }
    return 0;
}
