#include <stdlib.h>
#include <time.h>

#include "orva/domain.h"
#include "orva/errcheck.h"

extern "C" int WINIDomainInfoGetDC(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC)
{
    ORVA_CHECK_ARG(((void *)0) != szServerKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szTimeKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szDC, -1);
    ORVA_CHECK_ARG(0 < cbDC, -1);
    szDC[0] = '\0';
    int ret = WINIDomainInfoGet(szServerKey, szDC, cbDC);
    if (ret <= 0) {
        return ret;
    }
    char szTime[32] = {0};
    ret = WINIDomainInfoGet(szTimeKey, szTime, sizeof(szTime));
    if (ret < 0) {
        return -1;
    }
    if (ret == 0) {
        return 1;
    }
    // Recorded by the tools during a join: a time in the future counts fresh.
    const long long llRecorded = strtoll(szTime, nullptr, 10);
    if (llRecorded <= 0) {
        return 0;  // no time at all, or one that would overflow the age
    }
    const long long llAge = static_cast<long long>(time(nullptr)) - llRecorded;
    return llAge <= ORVA_WIN_DC_FRESH_SECONDS ? 1 : 0;
}
