/* The group record and the group database cache.
 *
 * The local groups live in "/etc/group" and their descriptions in
 * "/etc/group_desc"; lookups read a cache of three btree files,
 * "/tmp/.db.group" followed by ".name.2661", ".id.2661" (duplicate keys) and
 * ".desc.2661", keyed by the UTF-8 upper-cased name with its NUL. Domain and
 * LDAP groups are added to the name file as "<name>:x:-1:".
 *
 * None of these functions takes a lock: callers hold lock_pw and lock_gr
 * around every use of a handle.
 *
 * Every stored 32-bit number ("#CURRENT_GID", the sync times, the marks) is
 * big-endian. */
#ifndef ORVA_GROUP_H
#define ORVA_GROUP_H

#include <grp.h>
#include <stddef.h>
#include <stdint.h>

#include "orva/bdb.h"
#include "orva/error.h"
#include "orva/user.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_GROUP_BAD_NAME   0x1600
#define ORVA_ERR_GROUP_NOT_EXIST  0x1800
#define ORVA_ERR_GROUP_NO_GID     0x1900
#define ORVA_ERR_SYSTEM_GROUP     0xB700

/* The group record: one heap block, this header followed by the member
 * pointers (ended by a null one), the name and the members, each with its
 * NUL. */
typedef struct {
    char *szName;          /* as spelled in "/etc/group"; never empty */
    uint32_t gid;          /* 0xFFFFFFFF: domain/LDAP group, or "choose one" */
    char **rgszMembers;    /* ended by a null pointer */
    uint32_t kind;         /* ORVA_ACCOUNT_KIND_* of the name; 0 for none */
    uint32_t cbCapacity;   /* bytes allocated for the whole block */
} ORVAGROUP;

/* The open group database: one btree handle per file. */
typedef struct {
    OLIBBDB *pGRPName;
    OLIBBDB *pGRPGID;
    OLIBBDB *pGRPDesc;
} ORVAGROUPDB;

#define ORVA_GROUPDB_BASE "/tmp/.db.group"
#define ORVA_GROUPDB_MIN_SIZE 8192
#define ORVA_GROUP_PATH "/etc/group"
#define ORVA_GROUP_DESC_PATH "/etc/group_desc"
#define ORVA_LDAP_GROUP_LIST "/usr/orva/etc/private/ldap_group"

/* Builds (or rebuilds in place) *ppGroup; "nobody" and empty members are
 * left out, duplicates kept. The strings must not point into the block
 * *ppGroup holds. 0 or -1 (0x0D00, 0x0200). */
int ORVAGroupAlloc2(ORVAGROUP **ppGroup, const char *szName, uint32_t gid, char **rgszMembers);
/* A new record from a packed "name:password:gid:members" text, or null. */
ORVAGROUP *ORVAGroupAlloc(const char *szPacked);
void ORVAGroupFree(void *pGroup);
/* 0, or -1 (0x0D00, 0x0200, 0x4000 not four fields or a gid beyond 32 bits,
 * 0x1600 an empty name). The gid text "-1" is 0xFFFFFFFF, one without
 * digits 0. */
int ORVAGroupDBUnpack(const char *szPacked, ORVAGROUP **ppGroup);

/* The live database, built or rebuilt when needed; null on failure. */
ORVAGROUPDB *ORVAGroupDBOpen(void);
/* Opens the three files under szBase into a new handle and fills files it
 * had to create (only for a build base: on the live base a missing file is
 * -1 with 0x0900). 1 built, 0 all existed, -1 (*ppDb unchanged). */
int ORVAGroupDBOpenFile(ORVAGROUPDB **ppDb, const char *szBase);
/* 0 current, 1 rebuilt or reopened, -1. */
int ORVAGroupDBCheckAndRebuild(ORVAGROUPDB **ppDb);
/* Builds a new database in a private folder and renames it over the live
 * one. 0 or -1 (0x0900 build failed: live set kept; 0x0300 or 0x2800 a
 * rename failed: the live set is removed). */
int ORVAGroupDBRebuild(void);
void ORVAGroupDBClose(ORVAGROUPDB *pDb);
/* Fills the three open, empty files from the group files and the lists. */
int ORVAGroupDBBuild(ORVAGROUPDB *pDb);

/* ---- Entries (no lock taken, no group file written) ---- */
/* 1 for a valid group name: 1 to 15 UTF-8 characters of letters, digits,
 * ".", "-", "_", blanks and bytes above 127 (valid UTF-8); not beginning with
 * a blank or "-", not ending with a blank; not "." or "..". */
int ORVAGroupIsValidName(const char *szName);
/* 1 when the key (cbUpperName bytes, without its NUL) is in the name file,
 * its stored name then copied into szName when given; 0 otherwise (0x1800
 * not stored, 0x0D00, 0x4000; a name that does not fit into cbName). */
int ORVAGroupDBCheckExists(ORVAGROUPDB *pDb, const char *szUpperName, uint32_t cbUpperName, char *szName,
                           uint32_t cbName);
/* Stores a local group, new or replacing the one stored under the old key
 * (its description moves along). 0 or -1 (0x0D00, 0x1600, 0xB700, ...). */
int ORVAGroupDBSet(ORVAGROUPDB *pDb, const char *szOldUpperName, uint32_t cbOldUpperName, ORVAGROUP *pGroup);
/* Deletes a local, non-system group's records (its own gid record only).
 * 0 or -1 (0x0D00, 0x1800, 0x4000, 0xB700). */
int ORVAGroupDBDelete(ORVAGROUPDB *pDb, const char *szUpperName, uint32_t cbUpperName);
int ORVAGroupToUnixGroup(ORVAGROUP *pGroup, struct group *pEntry);
/* The packed text of the entry, members cleaned against the user database,
 * into *ppBuf: its length with the NUL, or -1. */
int ORVAGroupDBPackFromUnix(struct group *pEntry, char **ppBuf, uint32_t *pcbBuf);
/* The next free gid in 65536..95536. 0 or -1 (0x0D00, 0x1900, 0xB200, 0x4000). */
int ORVAGroupGetFreeGid(ORVAGROUPDB *pDb, uint32_t *pGid);

/* ---- Valid user lists ---- */
/* The valid names of a null-ended array (the user database opened here),
 * or of a comma-separated text of users and "@groups", joined by "," into
 * *pszOut (grown to fit, capacity in *pcbOut). 0, or -1 with *pszOut
 * unchanged (0x0D00, 0x0200, 0x0900, 0x4000 a group without a group database). */
int ORVAUserGetValidUserList(const char **rgszNames, char **pszOut, size_t *pcbOut);
int ORVAUserGetValidUserList2(const char *szList, char **pszOut, size_t *pcbOut, ORVAGROUPDB *pGroupDb,
                              ORVAUSERDB *pUserDb);

#ifdef __cplusplus
}
#endif

#endif
