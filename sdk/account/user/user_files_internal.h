#ifndef ORVA_USER_FILES_INTERNAL_H
#define ORVA_USER_FILES_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

#include "orva/user_files.h"
#include "user_internal.h"

#define USER_SMB_CONF_PATH "/usr/orva/etc/smb.conf"

/* The old privilege bits and their application ids, in the order they are
 * added; the default list of a user without a stored one. */
struct UserIPrivilegeBit {
    uint32_t bit;
    const char *szApp;
};
extern const UserIPrivilegeBit g_rgUserPrivilegeBits[5];
extern const char *const g_rgszUserPrivilegeDefaults[4];

/* Writes a line of "/etc/orvaappprivilege.conf" to fp for every stored
 * list; a domain member writes a domain name only when its domain is the
 * workgroup (ignoring case). 0, or -1 (a write or cursor failure). */
int UserDBAppPrivDump(OLIBBDB *pAppPriv, FILE *fp);

/* 1 for "admin" and "guest" in any case, which never have a stored list. */
int UserIPrivilegeIsExempt(const char *szName);
/* A new sorted list of the defaults; null (0x0200). */
OLIBSZLIST *UserPrivilegeDefaultList(void);
/* UserIPrivilegeGetMany; with fCurrent, a cache older than its files that
 * cannot be rebuilt gives -1 with 0x0900 rather than its old lists. */
int UserIPrivilegeRead(const char *const *rgszNames, int n, OLIBSZLIST **rgpslLists, bool fCurrent);
/* Stores a sorted copy of pslIds under the name: 0, or -1. */
int UserPrivilegeStore(ORVAUSERDB *pDb, const char *szName, const OLIBSZLIST *pslIds);
/* Removes the name's stored list (none stored is no failure): 0, or -1
 * (0x1D00 the name is no user). */
int UserPrivilegeRemove(ORVAUSERDB *pDb, const char *szName);

#endif
