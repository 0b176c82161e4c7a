#ifndef ORVA_USERSET_INTERNAL_H
#define ORVA_USERSET_INTERNAL_H

#include <stdint.h>

#include "orva/hash.h"
#include "orva/lock.h"
#include "orva/plugin.h"
#include "orva/user_set.h"

#define USER_PLUGIN_MODULE "user"
#define USER_PLUGIN_EVENT "user_set"
#define USER_SET_LOCKS (ORVA_LOCK_PW | ORVA_LOCK_GR | ORVA_LOCK_SMB)
#define USER_SET_LOCK_TIMEOUT 5
#define USER_SET_ENV_SIGNAL 47
#define USER_NAME_UPPER_SIZE 492
#define USER_ITEM_UPPER_SIZE 493
#define USER_HOME_ROOT "/var/services/homes"
#define USER_PREFERENCE_ROOT "/usr/orva/etc/preference"
#define USER_MV_PATH "/bin/mv"
#define USER_VPN_PRIVILEGE "/usr/orva/etc/packages/Tunnelbay/privilege"
#define USER_VPN_CONF "/usr/orva/etc/packages/Tunnelbay/orvavpn.conf"
#define USER_VPN_RADIUS "/var/packages/Tunnelbay/target/scripts/radiusd.sh"
#define USER_DEFAULT_GID 100u
#define USER_UID_REPLACED 1022u

#define USER_EXPIRE_ENABLED "enabled"
#define USER_EXPIRE_DISABLED "disabled"
#define USER_EXPIRE_UNCHANGED "unchanged"

/* The plugin context of a user set; the handle first, so that the context is
 * what the plugin runner receives. */
typedef struct {
    PLUGIN_COMMON_DATA pluginData;
    int32_t result;
    int32_t n;
    uint32_t *rgCoreErrors;
    const char **rgszExpireStates;
    const char **rgszOldNames;
    ORVAUSER **rgpUsers;
} USER_PLUGIN_DATA;

int UserPluginInit(USER_PLUGIN_DATA *pData, const char **rgszOldNames, ORVAUSER **rgpUsers, int n,
                   uint32_t *rgCoreErrors);
int UserPluginAction(int action, USER_PLUGIN_DATA *pData);
int UserPluginArgsSet(USER_PLUGIN_DATA *pData);
void UserPluginExit(USER_PLUGIN_DATA *pData);

/* The entries of a set. UserSetNew leaves nothing stored when it fails
 * (-2: what it stored could not be taken back, the live database is gone);
 * UserSetUpdate adds the rename to pshRenames only once the user is stored.
 * 0 or -1. */
int UserSetNew(ORVAUSERDB *pDb, ORVAUSER *pUser);
int UserSetUpdate(ORVAUSERDB *pDb, const char *szOldName, ORVAUSER *pUser, OLIBSZHASH **ppshRenames);
/* 1 allowed, 0 refused (0xDC00). */
int UserCheckValidAdmin(const char **rgszOldNames, ORVAUSER **rgpUsers, int n);

/* Per-user effects; most only log their failures. */
int UserUnmountRemoteHome(const char *szOldName, const ORVAUSER *pUser);
int UserRenamePreference(const char *szOldName, const char *szNewName);
void UserSetHomeFolder(const char *szRoot, const char *rgfSelected, const char **rgszOldNames, ORVAUSER **rgpUsers,
                       int n);
int UserSetFTPChroot(const char *rgfSelected, const char **rgszOldNames, ORVAUSER **rgpUsers, int n);
void UserSetVPNPrivilege(const char *szNewName, const char *szOldName);
void UserVPNRadiusReload(void);
void UserSetNetBackupAuth(const char *szOldName, const char *szNewName, const char *szPassword);
int NetBackupAuthUserSet(const char *szOldName, const char *szNewName, const char *szPassword);

/* Runs "/bin/mv -T" (with "-f" when fForce) on two folder paths, output
 * discarded; a failure logs "cmd failed:" with the words, under the
 * caller's file and line. The program's status or -1. */
int UserFolderMove(const char *szFrom, const char *szTo, int fForce, const char *szSrc, int line);

#endif
