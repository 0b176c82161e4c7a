/*
 * Tells whether "runnetbkp" is "yes", ignoring case, reading it under a shared lock. A failed lock
 * or read counts as not enabled.
 */
#include <strings.h>

#include "netbkp_internal.h"
#include "orva/file.h"
#include "orva/lock.h"

extern "C" int ORVANetBkpIsEnabled(void)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_SH | ORVA_LOCK_NB, 3) != 0) {
        return 0;
    }
    char szValue[20] = {0};
    int ret = OLIBCFileGetKeyValue(NETBKP_INFO_CONF, "runnetbkp", szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST);
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);
    return ret > 0 && strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
