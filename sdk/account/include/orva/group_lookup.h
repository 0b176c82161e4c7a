/* Group lookups and enumeration: local groups from the group database (under
 * lock_pw and lock_gr shared, at most 5 seconds), domain and LDAP groups and
 * users' memberships from the system's name service. */
#ifndef ORVA_GROUP_LOOKUP_H
#define ORVA_GROUP_LOOKUP_H

#include <stdint.h>

#include "orva/group.h"
#include "orva/hash.h"
#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The group into *ppGroup (a new block when null, else the block rebuilt);
 * freed with ORVAGroupFree. 0, or -1 (0x0D00, 0x1800 unknown, 0x2A00 the
 * name service failed, 0x0200, 0x0400 lock busy, 0x0500, 0x0900). A failed
 * lock release after a good read leaves the record filled with -1. */
int ORVAGroupGet(const char *szGroupName, ORVAGROUP **ppGroup);
/* The gid through ORVAGroupGet: 0, or -1; a group without a gid stores
 * 0xFFFFFFFF and gives -1. */
int ORVAGroupGetGID(const char *szGroupName, uint32_t *pGid);
/* Appends the names of the kinds in the mask (1 local, 2 domain, 8 LDAP) in
 * the byte order of their upper-cased names; local groups of gid 65535 or
 * below are hidden but "users", "administrators" and gid 102. The number
 * appended, or -1 (0x0D00, 0x4000, 0x9900, 0x0400, 0x0500, 0x0900). */
int ORVAGroupEnum(OLIBSZLIST **ppList, uint32_t mask);
/* Appends the group's valid members ("users": every listed local user):
 * 0 or -1. */
int ORVAGroupListMember(const char *szGroupName, OLIBSZLIST **ppList);
/* The next record of the kinds in the mask from the handle's name-file
 * cursor (all 0 with the local bit: hidden groups skipped): 0, or -1 (0xB500
 * at the end, 0x1800 a cursor failure, 0x0D00, an unpack failure). */
int ORVAGroupDBGetByCursor(ORVAGROUPDB *pDb, ORVAGROUP **ppGroup, uint32_t mask, int fAll);
/* Name-service queries; each output filled only when given (texts cut to
 * their non-zero size, members appended when ppMembers and *ppMembers are
 * given). 1 found, -1 (0x1800 unknown, 0x2A00 failed, 0x0200). */
int ORVAGroupInfoGetgrgid(uint32_t gid, char *szName, uint32_t cbName, char *szPassword, uint32_t cbPassword,
                          OLIBSZLIST **ppMembers);
int ORVAGroupInfoGetgrnam(const char *szName, uint32_t *pGid, char *szPassword, uint32_t cbPassword,
                          OLIBSZLIST **ppMembers);
/* A user's groups as the name service reports them, appended: group names
 * (fNames 1; gids it cannot name are skipped) or gids as "%u". 0 or -1
 * (0x0D00, 0x1D00 unknown user, 0x2A00, 0x0100). */
int ORVAGroupInfoListGetByUser(const char *szName, OLIBSZLIST **ppList, int fNames);
/* The same into a hash: name -> "%u" gid (fNameKey 1) or "%u" gid -> name,
 * names upper-cased when fUpper is 1. */
int ORVAGroupInfoHashGetByUser(const char *szName, OLIBSZHASH **ppshlist, int fNameKey, int fUpper);
/* The same as "%u" gid -> "%u" gid. */
int ORVAGroupInfoGidHashGetByUser(const char *szName, OLIBSZHASH **ppshlist);

#ifdef __cplusplus
}
#endif

#endif
