#ifndef ORVA_LDAP_INTERNAL_H
#define ORVA_LDAP_INTERNAL_H

#include <functional>

#include "orva/ldap.h"

/* Runs fn on the values of the "dc" RDNs of szDN (attribute compared
 * ignoring case, not trimmed), in order, when there is at least one: fn's
 * result. -1 otherwise (0x0200, 0x4000 no RDN or an RDN without "="; 0x4000
 * recorded as from szSrc:line when no RDN is a "dc" one). */
int LDAPIWithDcValues(const char *szDN, const char *szSrc, int line,
                      const std::function<int(const OLIBSZLIST *pValues)> &fn);

#endif
