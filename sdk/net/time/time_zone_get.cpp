/*
 * Reads the stored timezone name under a shared lock and reports its size through pcbNeeded. A
 * null buffer with size 0 asks for the size alone.
 */
#include <string.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/timezone.h"

extern "C" int ORVAZoneGet(char *szZone, int cbZone, int *pcbNeeded)
{
    ORVA_CHECK_ARG_QUIET(pcbNeeded != nullptr && (szZone != nullptr || cbZone == 0) && cbZone >= 0, -1);
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    char szValue[256];
    int n = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "timezone", szValue, sizeof(szValue), 0);
    int ret = 0;
    // A missing or empty setting reports size 0 and returns -1, but still goes through the unlock
    // below.
    if (n <= 0) {
        *pcbNeeded = 0;
        ret = -1;
    } else {
        *pcbNeeded = n;
        if (szZone != nullptr || cbZone != 0) {
            // The needed size is already set, so a caller with too small a buffer can retry with
            // that size; n equal to cbZone still fits.
            if (n > cbZone) {
                ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
                ret = -1;
            } else {
                memcpy(szZone, szValue, static_cast<size_t>(n));
            }
        }
    }
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        return -1;
    }
    return ret;
}
