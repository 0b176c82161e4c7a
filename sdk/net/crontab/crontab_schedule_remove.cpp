/*
 * Removes the first crontab line matching the command, then signals cron; no match is also
 * success.
 */
#include <syslog.h>

#include "crontab_internal.h"

extern "C" int ORVAScheduleRemove(const char *szCmd)
{
    if (ORVACrontabUpdate(szCmd, nullptr, 1) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to remove schedule to /etc/crontab", __func__, __LINE__);
        return -1;
    }
    return 0;
}
