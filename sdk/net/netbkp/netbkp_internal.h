// Shared pieces of the network-backup server's sources.
#ifndef ORVA_NETBKP_INTERNAL_H
#define ORVA_NETBKP_INTERNAL_H

#include <string.h>

#include "orva/netbkp.h"

#define NETBKP_RSYNCD_SCRIPT "/usr/orva/etc/rc.d/S84rsyncd.sh"
#define NETBKP_BKPD_SCRIPT   "/usr/orva/etc/rc.d/S85orvanetbkpd.sh"
#define NETBKP_SSHD_SCRIPT   "/usr/orva/etc/rc.d/S95sshd.sh"
#define NETBKP_INFO_CONF     "/etc/orvainfo.conf"
#define NETBKP_INFO_DEFAULTS "/etc.defaults/orvainfo.conf"
#define NETBKP_AUTH_KEY      "auth users ="
#define NETBKP_SECRETS_LINE  "secrets file = " ORVA_NETBKP_SECRETS
// Written in place of an empty account list: matches every name, refuses it.
#define NETBKP_DENY_ALL      "*:deny"

#define NETBKP_KEY_MAX       16     // "name:" and its NUL
#define NETBKP_SECRET_LINE_MAX 3089 // characters of a secrets line
#define NETBKP_AUTH_LINE_MAX 127

int NetBackupSetAuthUser(const char *szOldName, const char *szNewName, int action);
int NetBackupSetRsyncdSecrets(const char *szOldName, const char *szNewName, const char *szSecret);
int NetBackupDelSecret(const char *szName);
int NetBackupUseRsyncdConf(void);

// Whether the text holds a line break (it would write a line of its own).
inline bool NetBkpHasLineBreak(const char *sz)
{
    return sz != nullptr && strpbrk(sz, "\r\n") != nullptr;
}

#endif
