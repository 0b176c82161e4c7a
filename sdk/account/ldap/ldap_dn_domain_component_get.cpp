/*
 * Gives the first "dc" value of a DN in lower case: "uid=a,dc=Example,dc=com" gives "example".
 */
#include <stdio.h>
#include <syslog.h>

#include "ldap_internal.h"
#include "orva/errcheck.h"
#include "orva/string.h"

extern "C" int ORVALDAPDNDomainComponentGet(const char *szDN, char *szDomainComponent, uint32_t cbDomainComponent)
{
    ORVA_CHECK_ARG(((void *)0) != szDN, -1);
    ORVA_CHECK_ARG(((void *)0) != szDomainComponent, -1);
    ORVA_CHECK_ARG(0 < cbDomainComponent, -1);
    return LDAPIWithDcValues(szDN, ORVA_SRC, __LINE__, [&](const OLIBSZLIST *pValues) {
        // Index 0 exists, since the callback runs only with at least one value. A value longer
        // than cbDomainComponent - 1 bytes is cut without an error.
        snprintf(szDomainComponent, cbDomainComponent, "%s", OLIBCSzListGet(pValues, 0));
        if (OLIBCStrCaseLower(szDomainComponent, nullptr, cbDomainComponent) == nullptr) {
            return -1;
        }
        syslog(LOG_DEBUG, "%s:%d Extract Attr: [%s], Val: [%s] from [%s]", ORVA_SRC, __LINE__, "dc", szDomainComponent,
               szDN);
        return 0;
    });
}
