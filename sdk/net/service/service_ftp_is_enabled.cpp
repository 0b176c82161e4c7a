/*
 * Reads the runftpd setting under a shared lock and answers 1 for "yes" in any letter case, 0
 * otherwise, also when the lock cannot be taken.
 */
#include <strings.h>

#include "orva/conf.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/service.h"

extern "C" int ORVAServiceFTPIsEnabled(void)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_SH | ORVA_LOCK_NB, 10) != 0) {
        return 0;
    }
    char szValue[20] = "";
    const int fEnabled = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "runftpd", szValue, sizeof(szValue), 0) > 0 &&
                                 strcasecmp(szValue, "yes") == 0
                             ? 1
                             : 0;
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);
    return fEnabled;
}
