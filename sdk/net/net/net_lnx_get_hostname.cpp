/*
 * Copies the machine's host name, cut at its first dot, to the caller while holding the shared
 * host lock. The result is 1 for a name, 0 for an empty one and -1 on failure.
 */
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/lock.h"

extern "C" int ORVALnxGetHostname(char *szHost)
{
    ORVA_CHECK_ARG_QUIET(szHost != nullptr, -1);
    if (OLIBCFileLock(ORVA_LOCK_HOST | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        return -1;
    }
    orva::ScopeExit unlock([] { OLIBCFileUnlock(ORVA_LOCK_HOST); });
    char szName[64] = {0};
    // A name that does not fit fails (ENAMETOOLONG) rather than being cut.
    if (gethostname(szName, sizeof(szName)) != 0 || szName[sizeof(szName) - 1] != '\0') {
        ORVA_ERR_SET(ORVA_ERR_NET_HOSTNAME);
        return -1;
    }
    if (char *pDot = strchr(szName, '.')) {
        *pDot = '\0';
    }
    if (szName[0] == '\0') {
        szHost[0] = '\0';
        return 0;
    }
    // szHost comes without a size: it must have room for 64 bytes.
    strcpy(szHost, szName);
    return 1;
}
