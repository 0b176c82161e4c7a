/* FTP settings (keys of "/etc/orvainfo.conf"), the list of users locked
 * into their home folders ("/usr/orva/etc/ftpchroot.conf"), the client
 * addresses of the TCP-wrapper deny list ("/etc/hosts.deny"), and the SFTP
 * service with its settings.
 *
 * Against the plain rules:
 * - Both lists are changed through the safe rewrite (a temporary file
 *   beside the list, owner and mode kept, synced, renamed), also when the
 *   chroot list is first created: a failure leaves the list as it was and
 *   no temporary file. A deny list from which nothing is removed is left
 *   untouched (same file), with no temporary file behind.
 * - Lists are read in whole lines, however long: a long line is never
 *   taken apart into pieces that are listed, matched or dropped alone.
 * - Names holding a line break are refused (0x0D00) before anything is
 *   written: they would add lines of their own.
 * - A program that cannot be run counts as a failure (-1, logged); one that
 *   runs and exits non-zero is logged with its status and is not one. */
#ifndef ORVA_FTPUTIL_H
#define ORVA_FTPUTIL_H

#include <stdint.h>

#include "orva/list.h"
#include "orva/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_FTP_CHROOT_CONF   "/usr/orva/etc/ftpchroot.conf"
#define ORVA_FTP_HOSTS_DENY    "/etc/hosts.deny"
#define ORVA_SFTP_SCRIPT       "/usr/orva/etc/rc.d/S99sftpd.sh"
#define ORVA_SFTP_SSHD_TOOL    "/usr/orva/bin/orvasshdutils"

/* Secure-connection modes of ORVAFTPCONF.secureMode. */
#define ORVA_FTP_SSL_NONE      0  /* FTP off, or an unknown setting */
#define ORVA_FTP_SSL_NOSECURE  1
#define ORVA_FTP_SSL_ONLY      2
#define ORVA_FTP_SSL_BOTH      3

#define ORVA_FTP_TIMEOUT_DEFAULT 300

/* The FTP settings; flags are 1 for "yes" (any case), else 0. */
typedef struct {
    char szPort[8];             /* `ftpport`, "21" when empty or absent */
    char szAnonymousRoot[492];  /* `ftpanonymousroot` */
    int32_t fExtIP;             /* `ftp_trans_ext_ip` */
    int32_t fFlowControl;       /* `ftpflowcontrol` */
    int32_t maxUploadRate;      /* `ftpmaxuploadrate`, 0 when absent */
    int32_t maxDownloadRate;    /* `ftpmaxdownloadrate` */
    int32_t fAnonymousLogin;    /* `ftpanonymouslogin` */
    int32_t fAnonymousChroot;   /* `ftpanonymouschroot` */
    int32_t lowPort;            /* `ftplowport` */
    int32_t highPort;           /* `ftphighport` */
    int32_t secureMode;         /* ORVA_FTP_SSL_* */
    int32_t fUTF8;              /* `ftpsupportutf8` */
    int32_t maxConnPerIP;       /* `ftpmaxconnperip` */
    int32_t fXferLog;           /* `ftpxferlog` */
    int32_t fFXP;               /* `ftp_enable_fxp` */
    int32_t fUserChroot;        /* `ftpUserChroot` */
} ORVAFTPCONF;

/* Zeroes and fills *pConf. 0, or -1 when a key cannot be read (settings
 * file unreadable, a value longer than its field: over 7 characters of
 * port, 491 of anonymous root, 255 of the others); the fields read before
 * the failing key stay filled. */
int ORVAFTPConfigGet(ORVAFTPCONF *pConf);
/* `ftptimeout` in seconds: 1..7200, else 300 (out of range logged). */
int ORVAFTPTimeoutGet(void);
/* 1 when `ftp_enable_fips` is "yes" (any case), 0 otherwise, -1 when the
 * key cannot be read. */
int ORVAFTPIsFIPSEnabled(void);

/* Adds the names to the chroot list (created, in list order, when
 * missing); names already listed (ignoring case) are dropped from pslNames
 * and not written twice. Comment and empty lines are dropped. 0, or -1
 * (none recorded for a null list; 0x0D00 a name with a line break, 0x2700,
 * 0x0900, 0x0B00, 0x2800 from the rewrite). */
int ORVAFTPAddChrootUser(OLIBSZLIST *pslNames);
/* Removes the names (ignoring case) from the chroot list; comment and empty
 * lines go too. 0 (also without a list file) or -1. */
int ORVAFTPDeleteChrootUser(const OLIBSZLIST *pslNames);
/* Pushes the listed users onto *ppslList (which may move), sorted ignoring
 * case; domain users ("DOMAIN\name") only when `enableduserhome` is "yes".
 * The list's item count, 0 without a list file, or -1. */
int ORVAFTPEnumChrootUser(OLIBSZLIST **ppslList);

/* Pushes every client field of the deny list that is an IPv4 address onto
 * *ppslList. The list's item count, or -1. */
int ConnSecurityDenyIPEnum(OLIBSZLIST **ppslList);
/* Removes every deny line whose client field is one of the addresses. The
 * number of lines removed, or -1 (0x0D00, 0x0200). */
int ConnSecurityDenyIPDelete(const OLIBSZLIST *pslAddrs);
/* Removes every deny line whose client field is a key of pshDel. The
 * number of lines removed, or -1 (0x0D00, 0x0900, 0x0B00, 0x2800). */
int NetBackupIModifyConf(OLIBSZHASH **ppshDel);

/* ---- SFTP ---- */

/* Actions of ORVASFTPService. */
#define ORVA_SFTP_RELOAD  0
#define ORVA_SFTP_START   1
#define ORVA_SFTP_STOP    2
#define ORVA_SFTP_RESTART 3

/* What ORVASFTPConfigGet reads. */
#define ORVA_SFTP_CONF_SETTINGS 0x1
#define ORVA_SFTP_CONF_CHROOT   0x2

/* The SFTP settings; owned by the caller, released by ORVASFTPConfigFree. */
typedef struct {
    int32_t fEnabled;           /* `runsftp` is "yes" */
    int32_t fUserChroot;        /* the FTP record's flags */
    int32_t fAnonymousLogin;
    int32_t fAnonymousChroot;
    int32_t fXferLog;
    int32_t port;               /* `sftpPort`, 22 when absent, empty or 0 */
    char *szAnonymousRoot;      /* heap copy, NULL when empty */
    OLIBSZLIST *pslChrootUsers; /* the chroot list, or NULL */
} ORVASFTPCONF;

/* 0 reload, 1 start, 2 stop, 3 restart. 0, or -1 (settings unreadable,
 * program not run, unknown action). */
int ORVASFTPService(int action);
/* what: ORVA_SFTP_CONF_* bits. Bit 1 zeroes *pConf first (pass a zeroed
 * record) and on failure releases it; bit 2 frees a list already there and
 * leaves NULL when the list cannot be had (still 0). 0 or -1. */
int ORVASFTPConfigGet(int what, ORVASFTPCONF *pConf);
/* Frees the anonymous root and the list and zeroes the record; NULL and a
 * second call are harmless. */
void ORVASFTPConfigFree(ORVASFTPCONF *pConf);
/* 1 when SFTP is enabled and its daemon ("sshd" on port 22, else "sftpd")
 * is listed, else 0. */
int ORVASFTPIsRunning(void);
/* Sends SIGHUP to every process whose command line begins with "sftpd:"
 * and holds "internal-sftp". 0 or -1. */
int SFTPHupProcesses(void);

#ifdef __cplusplus
}
#endif

#endif
