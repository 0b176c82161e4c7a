#include <fcntl.h>
#include <time.h>

#include "account_internal.h"

namespace {

bool Later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The file's modification time set to the file clock's now, read back.
bool DateNow(int fd, struct timespec *pNow)
{
    struct stat st;
    if (futimens(fd, nullptr) != 0 || fstat(fd, &st) != 0) {
        return false;
    }
    *pNow = st.st_mtim;
    return true;
}

}  // namespace

// File times come from a coarse clock: the sources just written and a cache
// file dated in the same tick would look written at once, so the check could
// not tell a source rewritten after the stamp from one written before it.
int AccountIStampSyncTime(OLIBBDB *pDb, int32_t time, struct timespec *pAfter)
{
    // Written now, so that no flush at the close dates the file again.
    if (OLIBCBdbConfSyncTimeSet(pDb, time) != 0 || OLIBCBdbSync(pDb) != 0) {
        return -1;
    }
    // Dating is only ever later: a failure costs a rebuild at most.
    const int fd = pDb->db->fd(pDb->db);
    struct timespec now;
    if (fd < 0 || !DateNow(fd, &now)) {
        return 0;
    }
    if (pAfter->tv_sec == 0 && now.tv_sec <= static_cast<time_t>(static_cast<uint32_t>(time))) {
        // A source of this second, and no tick seen pass since the set
        // began: past the tick everything before was written in. The later
        // stamps of the set are dated after it without waiting.
        const struct timespec start = now;
        const struct timespec pause = {0, 500000};
        for (int i = 0; i < 100 && !Later(now, start); i++) {
            nanosleep(&pause, nullptr);
            if (!DateNow(fd, &now)) {
                return 0;
            }
        }
        if (Later(now, start)) {
            *pAfter = now;
        }
    }
    return 0;
}
