/* The network-backup server: the rsync daemon's accounts ("auth users" of
 * "/etc/rsyncd.conf") and their secrets ("/etc/rsyncd.secrets"), the hash
 * that makes a secret from a password, and the switch of the service's
 * daemons. Only "root", "admin" and "rsync" are server accounts; "admin" is
 * kept as "root" in both files. The functions log with syslog and give 0 or
 * -1; they take no lock on the two rsync files (the user set that calls
 * them holds its own).
 *
 * Against the plain rules:
 * - An account list left empty by a removal reads "auth users = *:deny":
 *   an empty list makes the daemon serve its modules without any login,
 *   whereas this rule matches every name and refuses it. The line keeps its
 *   form (one comma-separated list); the rule is dropped again when an
 *   account is added, and "*" or ":" is in no account name.
 * - Every secrets change leaves one line per account: the account's line is
 *   replaced (on a rename the old name's line, other lines of the new name
 *   are dropped); a line is appended only when there was none.
 * - A new secrets file is created 0600 without following a link and made
 *   0640, uid 0, gid 25 before the secret goes in; the rewrite of an
 *   existing one goes through a private temporary file.
 * - A name longer than 14 characters (its "name:" key would not fit and a
 *   cut key finds another account), an empty name, a name holding ':', ','
 *   or a blank (it would split the secret line or add list entries), a name
 *   or secret holding a line break,
 *   a secret line over 3089 characters and an account line over 127 are
 *   refused (-1) with nothing changed.
 * - When a change fails after the daemon was stopped, it is started again;
 *   the call still gives -1. */
#ifndef ORVA_NETBKP_H
#define ORVA_NETBKP_H

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_NETBKP_CONF       "/etc/rsyncd.conf"
#define ORVA_NETBKP_SECRETS    "/etc/rsyncd.secrets"
#define ORVA_NETBKP_SECRETS_GID 25

/* Actions of ORVANetBackupSetServerPasswd. */
#define ORVA_NETBKP_ADD    1
#define ORVA_NETBKP_CHANGE 2   /* change a secret, or rename between server accounts */
#define ORVA_NETBKP_REMOVE 3

/* ORVANetBkpService actions. */
#define ORVA_NETBKP_STOP   1
#define ORVA_NETBKP_START  2

/* 1 for "root", "admin" and "rsync" in any case, else 0 (also for NULL). */
int ORVANetBkpIsServerUser(const char *szName);

/* The 13-character DES-crypt text of szPassword with the fixed salt "tkwe"
 * (of which crypt uses "tk"), cut to cbOut - 1 characters and terminated;
 * szOut is cleared first. 0, or -1 (NULL argument, negative size: no error
 * code; a failing crypt is logged). The password is never logged. */
int ORVANetBkpCryptPass(const char *szPassword, char *szOut, int cbOut);

/* The secret of an account ("admin" is looked up as "root"), cut to
 * cbOut - 1 characters. 0, or -1 (bad argument, no line, no file, a line
 * without a secret). */
int ORVANetBackupGetServerPasswd(const char *szName, char *szOut, int cbOut);

/* Adds (N, K), changes or renames (O, N, K), removes (O) a server account
 * in both files. When "use_rsyncd_conf" of "/etc/orvainfo.conf" is on, the
 * daemon is stopped around the change (start script
 * "/usr/orva/etc/rc.d/S84rsyncd.sh") and started again, after a two-second
 * wait. 0 or -1. */
int ORVANetBackupSetServerPasswd(const char *szOldName, const char *szNewName, const char *szSecret, int action);

/* 1 when "runnetbkp" of "/etc/orvainfo.conf" is "yes" in any case, read
 * under the shared settings lock (3-second time-out); else 0. */
int ORVANetBkpIsEnabled(void);

/* Stops (1) or starts (2) the rsync daemon, the backup daemon and, where
 * "supportssh" of "/etc.defaults/orvainfo.conf" is "yes", restarts (on stop)
 * or starts the SSH daemon. A script that cannot run or exits non-zero is a
 * failure. 0, or -1 (0x0D00 for another action, 0x0A00 when supportssh
 * cannot be read). */
int ORVANetBkpService(int action);

#ifdef __cplusplus
}
#endif

#endif
