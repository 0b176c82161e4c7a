/*
 * Derives the domain name from the configured search base: the base DN is read first, then its
 * "dc" values are joined into the caller's buffer. Either step failing gives -1.
 */
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/ldap.h"

extern "C" int ORVALDAPDomainNameGet(char *szDomainName, uint32_t cbDomainName)
{
    ORVA_CHECK_ARG(((void *)0) != szDomainName, -1);
    ORVA_CHECK_ARG(0 < cbDomainName, -1);
    char szBaseDN[1024];
    if (ORVALDAPBaseDNGet(szBaseDN, sizeof(szBaseDN)) != 0 ||
        ORVALDAPDNDomainNameGet(szBaseDN, szDomainName, cbDomainName) != 0) {
        return -1;
    }
    syslog(LOG_DEBUG, "%s:%d Extract domain name [%s] from  [%s] ", ORVA_SRC, __LINE__, szDomainName, szBaseDN);
    return 0;
}
