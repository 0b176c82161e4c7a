#ifndef ORVA_GROUPADMIN_INTERNAL_H
#define ORVA_GROUPADMIN_INTERNAL_H

#include "orva/group_set.h"

#define GROUP_ADMIN_NAME "administrators"
#define GROUP_ADMIN_GID 101u
#define GROUP_ADMIN_CACHE_TTL 3600

int GroupIsLocalAdmin(const char *szUser);
int GroupIsDomainAdmin(const char *szUser);
int GroupIsLDAPAdmin(const char *szUser);
int GroupAdminCheckAndCache(const char *szUser);
/* 1 or 0 from a fresh entry of a trusted cache file, else -1. */
int GroupAdminCacheGet(const char *szUser);
void GroupAdminCacheSet(const char *szUser, int answer);
/* 1 when the cache file may be believed: a regular file (no link) owned by
 * root with one name that nobody else may write. */
int GroupAdminCacheTrusted(void);

#endif
