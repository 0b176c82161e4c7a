#include <limits.h>
#include <syslog.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"

extern "C" int BlORVALnxIsDHCP(const char *szIfName)
{
    ORVA_CHECK_ARG_QUIET(szIfName != nullptr && szIfName[0] != '\0', 0);
    // The name forms the path of a file this call may write.
    ORVA_CHECK_ARG_QUIET(orva::NetIfNamePathSafe(szIfName), 0);
    char szPath[PATH_MAX];
    ORVA_CHECK_ARG_QUIET(snprintf(szPath, sizeof(szPath), "%s%s", orva::kNetIfcfgDir, szIfName) <
                             static_cast<int>(sizeof(szPath)),
                         0);
    if (OLIBCFileLock(ORVA_LOCK_HOST | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        syslog(LOG_ERR, "%s(%d) OLIBCFileLock failed.", __func__, __LINE__);
        return 0;
    }
    int ret = 0;
    char szProto[16] = "";
    const int cb = OLIBCFileGetKeyValue(szPath, "BOOTPROTO", szProto, sizeof(szProto), OLIB_FILE_KEY_FIRST);
    if (cb > 0) {
        ret = strcmp(szProto, "dhcp") == 0 ? 1 : 0;
    } else {
        syslog(LOG_ERR, "%s(%d) Get BOOTPROTO failed.(%X)", __func__, __LINE__, OLIBCErrGet());
        // Only a file read without a BOOTPROTO value is repaired: a missing
        // file is not made, an unreadable or over-long value not replaced.
        if (cb == 0 && OLIBCFileSetKeyValue(szPath, "BOOTPROTO", "static", "%s=%s\n") < 0) {
            syslog(LOG_ERR, "%s(%d) OLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)", __func__, __LINE__,
                   szPath, OLIBCErrGet());
        }
    }
    OLIBCFileUnlock(ORVA_LOCK_HOST);
    return ret;
}
