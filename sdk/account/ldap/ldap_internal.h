#ifndef ORVA_LDAP_INTERNAL_H
#define ORVA_LDAP_INTERNAL_H

#include "orva/ldap.h"

/* The values of the "dc" RDNs of szDN (attribute compared ignoring case, not
 * trimmed), in order, into a new *ppValues: their number (0 when there is
 * none), or -1 (0x0200, 0x4000 no RDN or an RDN without "="). */
int LDAPIDcValues(const char *szDN, OLIBSZLIST **ppValues);

#endif
