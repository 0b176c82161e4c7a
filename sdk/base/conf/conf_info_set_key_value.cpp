#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"

extern "C" int OLIBCINFOSetKeyValue(const char *szKey, const char *szValue)
{
    ORVA_CHECK_ARG(((void *)0) != szKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szValue, -1);
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        return -1;
    }
    int ret = OLIBCFileSetKeyValue(ORVA_INFO_CONF, szKey, szValue, "%s=\"%s\"\n") == 1 ? 0 : -1;
    // Given back whatever the write gave: the lock never outlives the call.
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ret = -1;
    }
    return ret;
}
