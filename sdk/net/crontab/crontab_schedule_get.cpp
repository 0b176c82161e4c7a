#include <syslog.h>

#include "crontab_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::crontab;

extern "C" int ORVAScheduleGet(const char *szCmd, PORVASCHEDULE pSchedule)
{
    ORVA_CHECK_ARG_QUIET(szCmd != nullptr && pSchedule != nullptr, -1);
    char szLine[1024];
    int n = OLIBCFileGetLine(ORVA_CRONTAB_FILE, szCmd, szLine, sizeof(szLine), 0);
    if (n < 0) {
        syslog(LOG_ERR, "%s(%d): fail to get schedule line from /etc/crontab", __func__, __LINE__);
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    return ParseLine(szLine, pSchedule);
}
