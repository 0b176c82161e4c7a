/*
 * Turns the record into a crontab line and writes it without signalling cron: appended as a new
 * line when fAppend is set, otherwise put in place of the first line matching its command, or
 * added if none does.
 */
#include <syslog.h>
#include <unistd.h>

#include "crontab_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::crontab;

extern "C" int ORVAScheduleSetNoHup(PORVASCHEDULE pSchedule, int fAppend)
{
    char szLine[1024];
    if (BuildLine(pSchedule, szLine, sizeof(szLine), __func__) != 0) {
        return -1;
    }
    if (fAppend) {
        // In place at the end: another writer's rename meanwhile would take
        // the line away with the old file.
        const int fdLock = ORVACrontabLock();
        const int ret = fdLock < 0 ? -1 : OLIBCFileAddLine(ORVA_CRONTAB_FILE, nullptr, szLine, OLIB_FILE_MATCH_AFTER);
        if (fdLock >= 0) {
            close(fdLock);
        }
        if (ret < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
            return -1;
        }
        return 0;
    }
    // No lock is held here: ORVACrontabUpdate takes it itself, and a second flock through another
    // descriptor would wait forever.
    if (ORVACrontabUpdate(pSchedule->szCmd, szLine, 0) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to set the schedule to /etc/crontab", __func__, __LINE__);
        return -1;
    }
    return 0;
}
