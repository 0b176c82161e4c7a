/*
 * Looks up a realm's LDAP servers with the net tool and leaves the answer in the file
 * ORVA_WIN_KDC_IP, which ORVAWinIGetKDCIP reads afterwards.
 */
#include <syslog.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAWinISearchLDAP(const char *szRealm)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szRealm, 0);
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.szStdoutFile = ORVA_WIN_KDC_IP;
    if (orva::domain::Run({ORVA_WIN_NET, "lookup", "ldap", szRealm}, &io) == 0) {
        syslog(LOG_ERR, "%s(%d) net lookup ldap success.", __func__, __LINE__);
        return 1;
    }
    ORVA_LOG("lookup ldap fail,name=%s", szRealm);
    return 0;
}
