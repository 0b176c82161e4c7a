#ifndef ORVA_USER_LOOKUP_INTERNAL_H
#define ORVA_USER_LOOKUP_INTERNAL_H

#include <stdint.h>

#include <functional>

#include "user_internal.h"

/* lock_pw shared, non-blocking, 5 seconds: 0, or -1 with 0x0400. */
int UserILockRead(void);
/* Gives the count back: 0, or -1 with 0x0500. */
int UserIUnlockRead(void);
/* Runs fn on the user cache, opened under lock_pw taken for reading: fn's
 * result, or -1 (0x0400, 0x0900 recorded as from szSrc:line, 0x0500 when
 * the lock cannot be given back). When the lock cannot be given back after
 * fn succeeded, the user fn made in *ppMade (given) is freed and cleared. */
int UserIWithDB(const char *szSrc, int line, const std::function<int(ORVAUSERDB *pDb)> &fn,
                ORVAUSER **ppMade = nullptr);

/* A user from the system's name service, by name (szName given) or by uid,
 * into a new *ppUser: 0, or -1 (0x1D00 no entry, 0x2A00 the service failed,
 * 0x0200). */
int UserIGetFromNss(const char *szName, uint32_t uid, ORVAUSER **ppUser);

/* The outputs of the two name-service queries. */
struct UserINssOut {
    uint32_t *pUid;
    uint32_t *pGid;
    char *szGecos;
    size_t cbGecos;
    char *szHome;
    size_t cbHome;
    char *szShell;
    size_t cbShell;
    uint32_t *pCannotChange;
    int32_t *pExpireDay;
};
/* Fills the shadow-derived outputs of szName (both given): 0, or -1 after a
 * failed lookup (0x2A00). */
int UserINssShadowFill(const char *szName, const UserINssOut *pOut);

/* 1 when the account is hidden from the user lists. */
int UserIIsHidden(const char *szName, uint32_t uid);

/* The walk of kind bit 4 handed in by ORVAUserDomainUsedWalkSet, or NULL. */
ORVAUSERDOMAINUSEDFN UserIDomainUsedWalk(void);

#endif
