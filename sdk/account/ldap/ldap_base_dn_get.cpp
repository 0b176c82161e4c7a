/*
 * Reads the "base" line of the nslcd configuration; any result but 1, also 0 for no line, becomes
 * -1.
 */
#include "orva/errcheck.h"
#include "orva/ldap.h"

extern "C" int ORVALDAPBaseDNGet(char *szBaseDN, uint32_t cbBaseDN)
{
    ORVA_CHECK_ARG(((void *)0) != szBaseDN, -1);
    ORVA_CHECK_ARG(0 < cbBaseDN, -1);
    return ORVALDAPInfoGetFromConf(ORVA_LDAP_NSLCD_CONF, "base", szBaseDN, cbBaseDN) == 1 ? 0 : -1;
}
