/*
 * Splits a DN at its commas into a list that the caller must have allocated beforehand.
 */
#include "orva/errcheck.h"
#include "orva/ldap.h"
#include "orva/string.h"

extern "C" int ORVALDAPRDNListExtract(const char *szDN, OLIBSZLIST **ppList)
{
    ORVA_CHECK_ARG(((void *)0) != szDN, -1);
    ORVA_CHECK_ARG(((void *)0) != ppList, -1);
    ORVA_CHECK_ARG(NULL != *ppList, -1);
    return OLIBCStrTok(szDN, ",", ppList);
}
