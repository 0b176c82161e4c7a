/*
 * Reports whether the UTC key of ORVA_CLOCK_CONF is "true" in any letter case. ORVAZoneSet writes
 * that key from its fDst argument, so this reads the flag back.
 */
#include <strings.h>
#include <syslog.h>

#include "orva/file.h"
#include "orva/timezone.h"

extern "C" int ORVAZoneIsDayLightSaving(int *pfDst)
{
    if (pfDst == nullptr) {
        syslog(LOG_ERR, "%s: parameter error", __func__);
        return -1;
    }
    char szValue[16];
    if (OLIBCFileGetKeyValue(ORVA_CLOCK_CONF, "UTC", szValue, sizeof(szValue), 0) <= 0) {
        syslog(LOG_ERR, "%s: fail to get UTC", __func__);
        return -1;
    }
    *pfDst = strcasecmp(szValue, "true") == 0 ? 1 : 0;
    return 0;
}
