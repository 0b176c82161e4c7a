/* LDAP client settings: the search base and login suffix of the LDAP client
 * daemon's settings file, domain names of DNs, and the sources of a database
 * in the system's name-service order file. */
#ifndef ORVA_LDAP_H
#define ORVA_LDAP_H

#include <stdint.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_LDAP_NSLCD_CONF "/usr/orva/etc/nslcd.conf"
#define ORVA_NSSWITCH_CONF "/etc/nsswitch.conf"
#define ORVA_NSSWITCH_CONF_DEFAULT "/etc.defaults/nsswitch.conf"

#define ORVA_ERR_LDAP_NAME_SIZE 0xBF00  /* a domain name longer than its buffer */

/* The value of the first line of szConfFile that begins with szKey (matched
 * as a prefix, so "baseline x" answers "base" with "line x"), blanks and
 * tabs after the key skipped, cut to cbVal: 1 found, 0 no such line, -1
 * failed (0x0D00; a line of 1024 bytes or more: 0x0100). */
int ORVALDAPInfoGetFromConf(const char *szConfFile, const char *szKey, char *szVal, uint32_t cbVal);
/* The "base" setting: 0, or -1 (missing: no error of its own). */
int ORVALDAPBaseDNGet(char *szBaseDN, uint32_t cbBaseDN);
/* The "login_suffix" setting as written, else the domain name of the base:
 * 0 or -1. */
int ORVALDAPLoginSuffixGet(char *szLoginSuffix, uint32_t cbLoginSuffix);
/* The domain name of the base: 0 or -1. */
int ORVALDAPDomainNameGet(char *szDomainName, uint32_t cbDomainName);
/* The values of every "dc" RDN of szDN joined with ".", lower-cased: 0, or
 * -1 (0x4000 no RDN or no "dc" one, 0xBF00 the name and its NUL do not fit
 * cbDomainName). RDNs are not trimmed: " dc=x" is not a "dc" RDN. */
int ORVALDAPDNDomainNameGet(const char *szDN, char *szDomainName, uint32_t cbDomainName);
/* The value of the first "dc" RDN, lower-cased, cut to cbDomainComponent:
 * 0, or -1 (0x4000). */
int ORVALDAPDNDomainComponentGet(const char *szDN, char *szDomainComponent, uint32_t cbDomainComponent);
/* Appends the non-empty pieces of szDN between commas to *ppList: their
 * number, or -1. */
int ORVALDAPRDNListExtract(const char *szDN, OLIBSZLIST **ppList);
/* The attribute before the first "=" of szRDN and the value after it, each
 * cut to its size and each only when given: 0, or -1 (0x4000 no "="). */
int ORVALDAPRDNPairExtract(const char *szRDN, char *szAttr, uint32_t cbAttr, char *szVal, uint32_t cbVal);
/* Adds (fAdd 1) or removes (fAdd 0) szService on the line of szDatabase in
 * "/etc/nsswitch.conf", which is first copied from its factory file when
 * missing (0x0700 when that fails). The line is the one beginning with
 * "<szDatabase>:", for the read and for the write. A database without a
 * line, a source already there (adding) or absent (removing): nothing
 * written. An empty database or source, or one holding a line break, is
 * refused (0x0D00). 0 or -1. */
int ORVALDAPNssSet(const char *szDatabase, const char *szService, int fAdd);

#ifdef __cplusplus
}
#endif

#endif
