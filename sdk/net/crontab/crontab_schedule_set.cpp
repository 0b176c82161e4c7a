/*
 * Writes the schedule, then signals cron only if the write succeeded.
 */
#include "crontab_internal.h"

using namespace orva::crontab;

extern "C" int ORVAScheduleSet(PORVASCHEDULE pSchedule, int fAppend)
{
    if (ORVAScheduleSetNoHup(pSchedule, fAppend) != 0) {
        return -1;
    }
    HupCrond();
    return 0;
}
