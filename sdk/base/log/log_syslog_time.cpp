/*
 * Formats a time as local date and time with a T between them; a failed conversion leaves an empty
 * string.
 */
#include <time.h>

#include "orva/log.h"

extern "C" int ORVALogSyslogTime(time_t t, char *szBuf, size_t cbBuf)
{
    if (szBuf == nullptr || cbBuf == 0) {
        return -1;
    }
    struct tm tmLocal;
    if (localtime_r(&t, &tmLocal) == nullptr || strftime(szBuf, cbBuf, "%Y-%m-%dT%H:%M:%S", &tmLocal) == 0) {
        szBuf[0] = '\0';
        return -1;
    }
    return 0;
}
