/*
 * Reads the "maxdisks" number from the default settings. The answer 0 also stands for a failed
 * lookup or a value without a leading number.
 */
#include <stdlib.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int OLIBCINFOMaxDisksGet(void)
{
    char szValue[64] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF_DEFAULTS, "maxdisks", szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("Failed to OLIBCFileGetKeyValue(%s,%s)", ORVA_INFO_CONF_DEFAULTS, "maxdisks");
        return 0;
    }
    return atoi(szValue);
}
