/*
 * Formats a local time into one static buffer, so each call overwrites the text returned before;
 * failure gives an empty string.
 */
#include <time.h>

#include "orva/log.h"

extern "C" const char *ORVALogTimeText(time_t t)
{
    static char s_szTime[101];
    struct tm tmLocal;
    if (localtime_r(&t, &tmLocal) == nullptr || strftime(s_szTime, 100, "%Y/%m/%d %H:%M:%S", &tmLocal) == 0) {
        s_szTime[0] = '\0';
    }
    return s_szTime;
}
