/* Windows-domain settings that the account databases read: the domain keys
 * of the [global] section of "/usr/orva/etc/smb.conf", the SMB switch, and
 * the staleness rules of the domain lists. */
#ifndef ORVA_WINS_H
#define ORVA_WINS_H

#include <stddef.h>

#include "orva/bdb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_SMB_CONF "/usr/orva/etc/smb.conf"
#define ORVA_DOMAIN_USER_LIST "/usr/orva/etc/private/domain_user"
#define ORVA_DOMAIN_GROUP_LIST "/usr/orva/etc/private/domain_group"
#define ORVA_LDAP_USER_LIST "/usr/orva/etc/private/ldap_user"
/* A domain list or a domain part of a database older than this counts stale. */
#define ORVA_WIN_STALE_SECONDS 300

/* Reads [global]: szOut gets "realm" when "security" is "ads", else
 * "workgroup" (at most cbOut - 1 characters); *pfJoined 1 when "security" is
 * "domain" or "ads"; *pfRunSamba (when given) ORVAWinIsRunSamba(). 0, or -1
 * with the outputs untouched (0x0D00, 0x0200, the section unreadable, a key
 * missing). */
int WINIQuery1(char *szOut, size_t cbOut, int *pfJoined, int *pfRunSamba);
/* 1 when "runsamba" of "/etc/orvainfo.conf" is "yes" in any case (read under
 * lock_orvainfo shared, 10 seconds); 0 otherwise, also when the lock is busy. */
int ORVAWinIsRunSamba(void);
/* 1 when the path is null, cannot be stat'ed or is more than 300 seconds old. */
int ORVAWinIsFileStale(const char *szPath);
/* 1 when "#ORVA@EXPIRE@TIME" is absent or more than 300 seconds old; 0 when
 * fresh, on another read error, and for null (0x0D00). */
int ORVAWinBdbIsNeedToRebuild(OLIBBDB *pDb);
/* The stored value of "#ORVA@EXPIRE@TIME" (17 bytes, no NUL) in a new buffer
 * (*ppValue, freed by the caller with OLIBCBdbFree, also after a failure;
 * 4 bytes, big-endian).
 * 0, or -1 (0x0D00, 0x0A00 not 4 bytes, the errors of OLIBCBdbGet). */
int WINIBdbExpireTimeGet(OLIBBDB *pDb, void **ppValue);

#ifdef __cplusplus
}
#endif

#endif
