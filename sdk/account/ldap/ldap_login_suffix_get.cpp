/*
 * Takes the login suffix from the nslcd configuration; only a result of 0 falls back on the base
 * DN's domain name, while an error gives -1.
 */
#include "orva/errcheck.h"
#include "orva/ldap.h"

extern "C" int ORVALDAPLoginSuffixGet(char *szLoginSuffix, uint32_t cbLoginSuffix)
{
    ORVA_CHECK_ARG(((void *)0) != szLoginSuffix, -1);
    ORVA_CHECK_ARG(0 < cbLoginSuffix, -1);
    const int ret = ORVALDAPInfoGetFromConf(ORVA_LDAP_NSLCD_CONF, "login_suffix", szLoginSuffix, cbLoginSuffix);
    if (ret != 0) {
        return ret == 1 ? 0 : -1;
    }
    return ORVALDAPDomainNameGet(szLoginSuffix, cbLoginSuffix);
}
