/* Changing local groups, and who administers the appliance.
 *
 * The account-changes library (orva_accountset): a group set runs the
 * group plugins (orva_net) and carries renames into the shares' user lists,
 * and the administrator checks read "admin users" from the share database,
 * so they stand above the shares; the group records and databases are
 * orva_account's. */
#ifndef ORVA_GROUP_SET_H
#define ORVA_GROUP_SET_H

#include <stdint.h>

#include "orva/group.h"
#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_GROUP_EXISTS 0x1700

/* Creates (szOldName null), changes (szOldName equal to the new name ignoring
 * case) or renames a local group: stores it, writes "/etc/group" and
 * "/etc/group_desc", and on a change or rename carries the new spelling into
 * the shares' "invalid users", "write list" and "read list". A gid of
 * 0xFFFFFFFF takes the next free one, written back into *pGroup and kept as
 * "#CURRENT_GID"; a given gid is not checked against other groups.
 * The "group"/"group_set" plugins run before anything is locked ("--pre",
 * RESULT 0) and at the end whatever the result ("--post", RESULT 0 or -1),
 * with ORIGIN_GROUP_NAME (the old name or "") and GROUP_NAME. The POST run
 * happens while lock_pw, lock_gr and lock_smb are still held: a plugin that
 * reads accounts or shares through this library waits and fails.
 * 0, or -1: 0x0D00, 0x0400 (locks busy for 5 s), 0x0900, 0x1600, 0x1700
 * (name taken), 0x1800 (no such group), 0xB300/0xB400 (gid index), 0x0500,
 * or the failing database or share code. A failure after the store leaves
 * the group in the database; the next successful set writes the files. */
int ORVAGroupSet(const char *szOldName, ORVAGROUP *pGroup);
/* Keeps the members of "smmsp" (gid 25) in step with a user change:
 * action 1 adds szUser, 2 renames szOldUser (any case) to szUser, 3 removes
 * szOldUser (any case). A missing group is created with "smmsp" and the
 * change. 0 or -1 (0x0D00, 0x0200, the group functions' codes). */
int ORVASmmspGroupSet(const char *szOldUser, const char *szUser, int action);
/* Replaces in a comma-separated list the first entry equal to "@" + the old
 * group by "@" + the new one; other entries (also "x@old" or "@oldest") stay.
 * *ppszNewList must be null: 1 changed (*ppszNewList a new heap text the
 * caller frees), 0 unchanged (*ppszNewList = szList), -1 (0x0D00, 0x0200). */
int ReplaceGrpInString(const char *szList, char **ppszNewList, const char *szOldGroup, const char *szNewGroup);

/* ---- Administrators ----
 * A local user administers the appliance when it is "admin" (any case) or a
 * member of "administrators" while that group's gid is 101; a domain user
 * when named in "admin users" of smb.conf's [global] or a member of a group
 * named there as "@group"; an LDAP user when one of its gids is that of
 * "administrators@<login suffix>". Domain and LDAP answers are kept for an
 * hour in "/tmp/current.admins" ("name=answer,time"), trusted only as a
 * regular root-owned file of one name nobody else may write (else replaced). */
#define ORVA_ADMIN_CACHE "/tmp/current.admins"

/* 1 administrator, 0 not, -1 (0x0D00, the lookups' codes; 0x0300 an LDAP
 * user whose groups cannot be read). fNoCache 1 asks afresh (the answer is
 * still cached). */
int ORVAGroupIsAdminGroupMember(const char *szUser, int fNoCache);
int ORVAGroupIsAdmin(const char *szUser);
/* Members of "administrators" whose accounts have not expired; 0 on every
 * failure (0xB700 when the group's gid is not 101). */
int ORVAGroupTotalValidLocalAdmin(void);
/* Empties both lists, then fills them from "admin users": "@" entries
 * without the "@" into *ppslGroups, the others (empty ones too) into
 * *ppslUsers. 0 or -1 (0x0D00, 0x0200, 0x0900). */
int ORVAGroupDomainAdminListGet(OLIBSZLIST **ppslGroups, OLIBSZLIST **ppslUsers);
/* The default "admin users" value: without winbind running
 * "@W\Enterprise Admins,@W\Domain Admins", else "@" + the names of the
 * domain's groups 512 and 519. 0 or -1 (0x0D00, 0x0100 too small). */
int ORVAGroupGetDefaultDomainAdminGroup(const char *szWorkgroup, char *szAdminGroup, uint32_t cbAdminGroup);
/* Sets "admin users" in smb.conf's [global]: the default for security "ads"
 * or "domain", else empty; under lock_smb (exclusive, 10 s). 0 or -1. */
int ORVAGroupAddDomainAdminGroup(void);

#ifdef __cplusplus
}
#endif

#endif
