/*
 * Splits one RDN at its first "=", trimming nothing: "cn=a=b" gives "cn" and "a=b".
 */
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/ldap.h"

extern "C" int ORVALDAPRDNPairExtract(const char *szRDN, char *szAttr, uint32_t cbAttr, char *szVal, uint32_t cbVal)
{
    ORVA_CHECK_ARG(((void *)0) != szRDN, -1);
    const char *pEq = strchr(szRDN, '=');
    if (pEq == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    // A null output is skipped, so a caller can ask for one half only. A part too long for its
    // buffer is cut and still gives 0.
    if (szAttr != nullptr && cbAttr > 0) {
        snprintf(szAttr, cbAttr, "%.*s", static_cast<int>(pEq - szRDN), szRDN);
    }
    if (szVal != nullptr && cbVal > 0) {
        snprintf(szVal, cbVal, "%s", pEq + 1);
    }
    syslog(LOG_DEBUG, "%s:%d Extract Attr: [%s], Val: [%s] from [%s]", ORVA_SRC, __LINE__,
           szAttr != nullptr ? szAttr : "", szVal != nullptr ? szVal : "", szRDN);
    return 0;
}
