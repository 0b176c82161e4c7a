/*
 * Looks up a crontab line by its command and parses it into the caller's record; 0 means no line
 * matched, and the record is then left untouched.
 */
#include <syslog.h>

#include <string>

#include "crontab_internal.h"
#include "orva/errcheck.h"

using namespace orva::crontab;

extern "C" int ORVAScheduleGet(const char *szCmd, PORVASCHEDULE pSchedule)
{
    ORVA_CHECK_ARG_QUIET(szCmd != nullptr && pSchedule != nullptr, -1);
    std::string line;
    int n = FindCommandLine(szCmd, &line, 1024);
    if (n < 0) {
        syslog(LOG_ERR, "%s(%d): fail to get schedule line from /etc/crontab", __func__, __LINE__);
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    return ParseLine(line.c_str(), pSchedule);
}
