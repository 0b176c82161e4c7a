/*
 * Makes a single write() call and returns its count, which can fall short of cb, so callers must
 * compare the two.
 */
#include <syslog.h>
#include <unistd.h>

#include "orva/log.h"

extern "C" int ORVALogWriteByte(int fd, const void *pBuf, int cb)
{
    ssize_t n = pBuf != nullptr && cb >= 0 ? write(fd, pBuf, static_cast<size_t>(cb)) : -1;
    if (n < 0) {
        syslog(LOG_ERR, "ORVALogWriteByte(): write() error!, input count is [%d]", cb);
        return -1;
    }
    return static_cast<int>(n);
}
