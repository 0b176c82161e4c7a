#ifndef ORVA_GROUP_INTERNAL_H
#define ORVA_GROUP_INTERNAL_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "orva/group.h"
#include "../user/user_internal.h"

/* Builds fill a private directory under /tmp (the engine ignores O_EXCL and
 * O_NOFOLLOW, so a predictable name there is not safe). */
#define GROUP_BUILD_DIR_TEMPLATE "/tmp/.db.group.tmp.XXXXXX"
#define GROUP_BUILD_BASE_NAME "/.db.group"
#define GROUP_KEY_CURRENT_GID "#CURRENT_GID"
#define GROUP_KEY_CURRENT_GID_LEN 12
#define GROUP_GID_INDEX_NAME "_@GID__INDEX@_"
#define GROUP_GID_KEY_SIZE 17
#define GROUP_GID_FIRST 65536u
#define GROUP_GID_LAST 95536u
#define GROUP_GID_SYSTEM_MAX 65535u
#define GROUP_GID_EXEMPT 102u

/* Key buffers: lookups, writes of local groups, domain and LDAP names. */
#define GROUP_KEY_LOOKUP_SIZE 128
#define GROUP_KEY_WRITE_SIZE 129
#define GROUP_KEY_LIST_SIZE 256

struct GroupDBFile {
    const char *szSuffix;
    OLIBBDB *ORVAGROUPDB::*pSlot;
    int fDup;
};
/* In the order they are opened: name, gid, desc. */
extern const GroupDBFile g_rgGroupDBFiles[3];

/* The upper-cased name with its NUL into szKey when it fits cbLimit bytes
 * (at most OLIB_BDB_KEY_NAME_SIZE): its length with the NUL, or -1 (0x0100
 * too long, the unicode errors). A cut key would name another group. */
int GroupIKeyOfName(const char *szName, char szKey[OLIB_BDB_KEY_NAME_SIZE], int cbLimit);
/* "%016u" of the gid with its NUL. */
void GroupIGidKey(uint32_t gid, char szKey[GROUP_GID_KEY_SIZE]);

int GroupDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup);
int GroupDBOpenAll(ORVAGROUPDB **ppDb, const char *szBase);
int GroupDBGroupBuild(OLIBBDB *pName, OLIBBDB *pGid);
int GroupDBNextGidBuild(OLIBBDB *pGid, const char *szPath);
int GroupDBDomainBuild(OLIBBDB *pName);
int GroupDBLDAPBuild(OLIBBDB *pName);
int GroupDBDescBuild(OLIBBDB *pDesc);
/* pDate: the date a build took before its first read (AccountIStampDate);
 * null for a dump, which dates the files after the two it wrote. */
int GroupDbConfSyncTimeSet(ORVAGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc, const struct timespec *pDate = nullptr);

int UserGetValidUserList(const char **rgszNames, char **pszOut, size_t *pcbOut, ORVAGROUPDB *pGroupDb,
                         ORVAUSERDB *pUserDb);

#endif
