/* The domain users in use: those the shared folders' write lists name. The
 * walk reads the share database, so it stands in the share library; the
 * user enumeration of the accounts library (ORVAUserEnum, kind bit 4) calls
 * it through ORVAUserDomainUsedWalkSet, which this library calls before main
 * in every program that links it. */
#ifndef ORVA_USER_DOMAIN_USED_H
#define ORVA_USER_DOMAIN_USED_H

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pushes onto *ppList (which may move) every domain name (one holding "\")
 * that a share's write list names, once each: plain entries, the members of
 * "@" groups (ORVAGroupListMember), and for a group whose name holds
 * "\domain users" every domain user of the user database (ORVAUserEnum,
 * mask 2), which ends the walk since all of them are then listed. Local and
 * LDAP names never. The number pushed, or -1 with the list as it was given
 * (0x0D00, 0x0900 the share database cannot be opened, 0x0200, the split's,
 * group's, enumeration's and cursor's codes). lock_pw is taken by the
 * readers it calls, per process, so it may run inside ORVAUserEnum. */
int ORVAUserPushDomainUserUsed(OLIBSZLIST **ppList);

#ifdef __cplusplus
}
#endif

#endif
