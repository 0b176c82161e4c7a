#include <errno.h>
#include <stdarg.h>
#include <syslog.h>

#include "bkpconf_internal.h"

namespace {
// Thresholds of the four categories: general, local, network, cloud.
constexpr int kThreshold[] = {1, 1, 1, 1};
}  // namespace

void BkpILog(int level, int category, const char *szFormat, ...)
{
    int err = errno;  // formats may print %m of the caller's failure
    if (category < 0 || category >= static_cast<int>(sizeof(kThreshold) / sizeof(kThreshold[0]))) {
        category = BKP_LOG_GENERAL;
    }
    if (level > kThreshold[category]) {
        return;
    }
    va_list ap;
    va_start(ap, szFormat);
    errno = err;
    vsyslog(LOG_ERR, szFormat, ap);
    va_end(ap);
    errno = err;
}
