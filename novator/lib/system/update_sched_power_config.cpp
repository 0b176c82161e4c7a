/*
 * Gathers up to two power-on entries from numbered pairs of settings keys and one power-off entry
 * from the /sbin/poweroff schedule, then writes each kind with its own call. Without auto power-on
 * support nothing is moved, the power-off included, and the step fails. Otherwise a failed
 * power-on write does not stop the power-off from being tried, and either failure makes the result
 * -1.
 */
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/crontab.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/power.h"
#include "system_internal.h"

// Older builds kept the power-on times as settings keys and the power-off as
// a crontab line; both move into the power schedule. The old keys and line
// stay where they are.
extern "C" int UpdateSchedPowerConfig(void)
{
    int ret = 0;
    if (ORVAPowerIsAutoOnSupported() == 0) {
        ret = -1;
    } else {
        POWER_SCHED_ENTRY rgOn[2] = {};
        int cOn = 0;
        for (int n = 1; n <= 2; ++n) {
            char szKey[32];
            char szEnable[128] = "";
            char szDate[128] = "";
            snprintf(szKey, sizeof(szKey), "%s%d", "auto_poweron_enable", n);
            if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szEnable, sizeof(szEnable), OLIB_FILE_KEY_FIRST) <= 0) {
                continue;
            }
            snprintf(szKey, sizeof(szKey), "%s%d", "auto_poweron_date", n);
            if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szDate, sizeof(szDate), OLIB_FILE_KEY_FIRST) <= 0 ||
                UPDTPowerOnDateParse(szDate, &rgOn[cOn]) != 0) {
                // cOn advances only past a complete entry, so the array has no gaps: if pair 1
                // does not parse and pair 2 does, pair 2 lands in rgOn[0] and one entry is
                // written.
                continue;
            }
            rgOn[cOn].enabled = strcmp(szEnable, "yes") == 0 ? 1 : 0;
            ++cOn;
        }
        if (cOn > 0 && ORVAPowerScheduleSet(ORVA_POWER_SCHED_ON, cOn, rgOn) < 0) {
            ORVA_LOG("failed to write the power-on schedule");
            ret = -1;
        }

        ORVASCHEDULE sched;
        memset(&sched, 0, sizeof(sched));
        if (ORVAScheduleGet("/sbin/poweroff", &sched) == 1) {
            POWER_SCHED_ENTRY off;
            off.enabled = 1;
            // The weekday mask is carried over bit for bit, without renumbering the days.
            off.days = static_cast<uint8_t>(sched.wdayMask & 0xFF);
            off.hour = static_cast<uint8_t>(sched.hourStart & 0xFF);
            off.minute = static_cast<uint8_t>(sched.minute & 0xFF);
            if (ORVAPowerScheduleSet(ORVA_POWER_SCHED_OFF, 1, &off) < 0) {
                ORVA_LOG("failed to write the power-off schedule");
                ret = -1;
            }
        }
    }
    ORVA_LOG("%s, err=%d", "UpdateSchedPowerConfig", ret);
    return ret;
}
