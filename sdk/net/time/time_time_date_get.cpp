/*
 * Fills the record with the current local date and time, all taken from a single clock reading so
 * that the fields agree.
 */
#include <time.h>

#include "orva/errcheck.h"
#include "orva/timezone.h"

extern "C" int ORVATimeDateGet(ORVATIMEDATE *pTimeDate)
{
    ORVA_CHECK_ARG_QUIET(pTimeDate != nullptr, -1);
    time_t now = time(nullptr);
    struct tm tmLocal;
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &tmLocal) == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_TIME_LOCAL);
        return -1;
    }
    // struct tm counts years from 1900 and months from 0: tm_year 100 becomes 2000 and tm_mon 11
    // becomes 12.
    pTimeDate->year = tmLocal.tm_year + 1900;
    pTimeDate->month = tmLocal.tm_mon + 1;
    pTimeDate->day = tmLocal.tm_mday;
    pTimeDate->hour = tmLocal.tm_hour;
    pTimeDate->minute = tmLocal.tm_min;
    pTimeDate->second = tmLocal.tm_sec;
    return 0;
}
