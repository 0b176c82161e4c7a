/*
 * Tells whether an account's expiry day, counted in days since 1970, is over in the appliance's
 * local time. A negative day does not expire. The zone file is loaded into TZ first and stays set
 * for the whole process; when that fails, the zone in force is used.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

#define USER_TZ_PATH "/etc/TZ"

namespace {

// TZ from the appliance's zone file, which must end with a newline.
bool SetTZ(void)
{
    char szTZ[129] = {0};
    const int fd = open(USER_TZ_PATH, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t cb = 0;
    for (;;) {
        const ssize_t got = read(fd, szTZ + cb, 128 - static_cast<size_t>(cb));
        if (got <= 0 || (cb += got) >= 128) {
            break;
        }
    }
    close(fd);
    if (cb <= 0 || szTZ[cb - 1] != '\n') {
        return false;
    }
    szTZ[cb - 1] = '\0';
    return setenv("TZ", szTZ, 1) == 0;
}

}  // namespace

extern "C" int ORVAUserCheckExpired(int32_t expireDay)
{
    if (expireDay < 0) {
        return 0;
    }
    if (!SetTZ()) {
        ORVA_LOG("Failed to set environment variable: TZ");
    }
    tzset();
    const time_t now = time(nullptr);
    struct tm tmLocal;
    localtime_r(&now, &tmLocal);
    // The account is good through the whole of expireDay. Day 0 at UTC+8 (timezone -28800) ends at
    // 86400 - 28800 = 57600, which is local midnight.
    const long long limit = (static_cast<long long>(expireDay) + 1) * 86400 + timezone -
                            (tmLocal.tm_isdst > 0 ? static_cast<long long>(daylight) * 3600 : 0);
    return static_cast<long long>(now) >= limit ? 1 : 0;
}
