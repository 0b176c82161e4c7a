/*
 * Reads the runsamba setting under a shared lock and answers 1 only for "yes" in any letter case;
 * a failed lock or read counts as no.
 */
#include <strings.h>

#include "orva/file.h"
#include "orva/lock.h"
#include "orva/wins.h"

extern "C" int ORVAWinIsRunSamba(void)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_SH | ORVA_LOCK_NB, 10) != 0) {
        return 0;
    }
    char szValue[20] = {0};
    const int ret = OLIBCFileGetKeyValue("/etc/orvainfo.conf", "runsamba", szValue, sizeof(szValue),
                                         OLIB_FILE_KEY_FIRST);
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);
    return ret > 0 && strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
