/*
 * Gives the auto-update command a random time on two days of the week, if "runAutoupdateQOR" is
 * "yes" and the command has no schedule yet. The command text is built before the lookup because
 * it is the key by which an existing schedule is found.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/crontab.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int UpdateAutoUpdateSchedule(void)
{
    char szRun[16] = "";
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "runAutoupdateQOR", szRun, sizeof(szRun), 0) < 0) {
        ORVA_LOG("Failed to get runAutoupdateQOR in orvainfo.conf.");
        return -1;
    }
    if (strcmp(szRun, "yes") != 0) {
        return 0;
    }
    ORVASCHEDULE sched;
    memset(&sched, 0, sizeof(sched));
    snprintf(sched.szCmd, sizeof(sched.szCmd), "%s -n -d %s %s", "/usr/bin/php", "safe_mode_exec_dir=''",
             "/usr/orva/bin/autoupdate.php");
    // Each run would draw a new time: a schedule already there is kept.
    ORVASCHEDULE existing;
    memset(&existing, 0, sizeof(existing));
    if (ORVAScheduleGet(sched.szCmd, &existing) == 1) {
        return 0;
    }
    // Each mask has two bits set, three places apart: 18 = 2 + 16 (bits 1 and 4), 36 = 4 + 32
    // (bits 2 and 5), 72 = 8 + 64 (bits 3 and 6).
    static const uint32_t kMasks[3] = {18, 36, 72};
    srand(static_cast<unsigned>(time(nullptr)));
    sched.wdayMask = kMasks[rand() % 3];
    sched.hourStart = rand() % 24;
    sched.hourEnd = sched.hourStart;
    sched.hourInterval = 0;
    sched.minute = rand() % 60;
    if (ORVAScheduleSet(&sched, 0) != 0) {
        ORVA_LOG("Failed to set auto update schedule.");
        return -1;
    }
    return 0;
}
