/* Service settings: the services that keep their data in a folder on a
 * volume, reached through a link under "/var/services". */
#ifndef ORVA_SERVICE_H
#define ORVA_SERVICE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Service ids. */
#define ORVA_SERVICE_WEB          1
#define ORVA_SERVICE_PHOTO        2
#define ORVA_SERVICE_NETBACKUP    3
#define ORVA_SERVICE_DOWNLOAD     4
#define ORVA_SERVICE_VIDEO        5
#define ORVA_SERVICE_MUSIC        6
#define ORVA_SERVICE_MYSQL        7
#define ORVA_SERVICE_SPOOL        8
#define ORVA_SERVICE_SURVEILLANCE 9
#define ORVA_SERVICE_HOMES        10
#define ORVA_SERVICE_PGSQL        11
#define ORVA_SERVICE_ID_MAX       11

/* Share types: where the data folder lies on its volume. */
#define ORVA_SERVICE_SHARE_HIDDEN   0  /* "@<name>" */
#define ORVA_SERVICE_SHARE_FOLDER   1  /* a shared folder "<name>" */
#define ORVA_SERVICE_SHARE_DATABASE 2  /* "@database/<name>" */

#define ORVA_ERR_SERVICE_MKDIR       0x3C00  /* a folder could not be made */
#define ORVA_ERR_SERVICE_LINK        0x8000  /* a link could not be read */
#define ORVA_ERR_SERVICE_CONF_EXISTS 0xC000  /* the definition is installed already */

/* One service. */
typedef struct {
    int32_t id;                 /* 1 to 11 */
    int32_t fLinked;            /* the link points to an existing directory */
    char szName[52];            /* the data folder's name */
    char szLinkPath[104];       /* "/var/services/<link name>" */
    char szLinkTarget[52];      /* where the link points */
    char szVolume[52];          /* the volume of the link target */
    char szDataFolder[128];     /* the data folder relative to a volume */
    int32_t fSupported;         /* the model supports the service */
    int32_t shareType;          /* ORVA_SERVICE_SHARE_* */
    int32_t placement;          /* a fixed value of the table, read by nobody here */
    uint32_t volumeKinds;       /* ORVA_VOLUME_KIND_* the data may lie on; 0 counts as 1 */
    uint32_t excludedFS;        /* 1 << file-system type that may not hold the data */
    int32_t fExternal;          /* the volume is a USB or eSATA one */
} ORVASERVICEINFO;

/* Fills *pInfo for the id: 1 when its link points to an existing directory,
 * 0 when there is no link or it points elsewhere, -1 (0x0D00, 0x8000 the
 * link unreadable, 0x0100 a target longer than the record holds). */
int ORVAServiceSettingGet(int id, ORVASERVICEINFO *pInfo);
/* Reads the link into szTarget and its volume into szVolume (the parent of
 * the target, above an "@database" folder): 1, 0 or -1 as above. */
int ORVAServiceVolumeGetByLink(const char *szLinkPath, char *szTarget, size_t cbTarget, char *szVolume,
                               size_t cbVolume);
/* The id of a service name (any case; web, photo, NetBackup, video, music,
 * surveillance, homes) when the model supports it, else 0. */
int ORVAServiceIdGet(const char *szName);

/* Service configuration files ("where" 1 and 2) and PHP settings. */
#define ORVA_SERVICE_CONF_DIR           "/usr/orva/etc/services.d"
#define ORVA_SERVICE_CONF_DIR_LOCAL     "/usr/local/etc/services.d"
#define ORVA_SERVICE_PHP_EXTENSION_INI  "/usr/orva/etc/php/extension.ini"
#define ORVA_SERVICE_PHP_USER_SETTING   "/usr/orva/etc/php/user-setting.ini"

/* Points the service's link at szFolder in "/var/services", made root's 0755
 * when missing, something else stands there or others may write it. The old link goes first, so a failed creation
 * leaves none. 0, or -1 (0x0D00 for an empty folder or one not on a volume,
 * ORVAVolumePathWillBeOnVolume; 0x2900/0x3C00 mkdir). */
int ORVAServiceLinkSet(int id, const char *szFolder);
/* Removes the service's link: 0 also when there is none; -1 when something
 * else stands there that cannot be unlinked (a directory). */
int ORVAServiceLinkRemove(int id);
/* Copies szSource into the "services.d" directory of where (1 or 2), made
 * with its parents when missing; an existing file of that name is replaced
 * (through a temporary and a rename). 0, or -1 (0x0D00, 0x0700 no source,
 * 0x3C00 mkdir, 0x3B00 copy). */
int ORVAServiceConfInstall(const char *szSource, int where);
/* 0 when szSource exists and szDir holds no file of its base name; else -1
 * with 0x0D00, 0x0700 (no source) or 0xC000 (already there). */
int ORVAServiceConfFileVerify(const char *szSource, const char *szDir);
/* Switches the extension line of szName in the extension list on (fEnable)
 * or off (a leading ";"). A name without a line leaves the list untouched.
 * 0, or -1 with the list as it was. */
int ORVAServicePHPExtensionSet(int fEnable, const char *szName);
/* Adds (fAdd) or removes szPath as a whole entry of "open_basedir". 0, or -1
 * (0x0D00 for NULL; a failed write with its code, the file as it was). */
int ORVAServicePHPOpenBasedirSet(const char *szPath, int fAdd);

/* ---- FTP, DDNS and PPPoE switches ---- */
#define ORVA_SERVICE_FTP_SCRIPT     "/usr/orva/etc/rc.d/S99ftpd.sh"
#define ORVA_SERVICE_DDNS_SCRIPT    "/usr/orva/etc/rc.d/S09DDNS.sh"
#define ORVA_SERVICE_DDNS_DAEMON    "/usr/orva/sbin/ddnsd"
#define ORVA_SERVICE_DDNS_PID       "/var/run/ddnsd.pid"
#define ORVA_SERVICE_HEARTBEAT_PID  "/var/run/heartbeatd.pid"
#define ORVA_SERVICE_ADSL_START     "/usr/sbin/adsl-start"
#define ORVA_SERVICE_ADSL_STOP      "/usr/sbin/adsl-stop"
#define ORVA_SERVICE_PPPOE_CONF     "/etc/ppp/pppoe.conf"
#define ORVA_SERVICE_PAP_SECRETS    "/etc/ppp/pap-secrets"

/* Actions of ORVAServiceDDNSDaemonAction */
#define ORVA_DDNS_ACTION_STOP    1
#define ORVA_DDNS_ACTION_START   2
#define ORVA_DDNS_ACTION_RESTART 3
#define ORVA_DDNS_ACTION_RELOAD  4

/* The PPPoE settings. */
typedef struct {
    char szIfName[16];
    char szUserName[256];
    char szPassword[32];
} ORVAPPPOECONF;

/* 1 when "runftpd" is "yes" (any case), else 0 (also when unreadable). */
int ORVAServiceFTPIsEnabled(void);
/* 1 when FTP is switched on and an "ftpd" process (by program name) runs,
 * 0 when not, -1 when the settings lock or the process list fails. */
int ORVAServiceFTPIsRunning(void);
/* Sets "runftpd" and runs the start script with "start" or "stop"; its
 * exit status is logged, not returned. 0, or -1 (0x0D00 for other values). */
int ORVAServiceFTPEnable(int fEnable);
/* 1 done, 0 nothing to stop or reload, -1 failure; other actions: 1. */
int ORVAServiceDDNSDaemonAction(int action);
/* 1 when PPPoE is switched on and connected, 0 when not, -1 on failure.
 * With fFix a switch left on without a connection is turned off; a
 * connection running while switched off is always stopped. */
int ORVAServicePPPoEStatusGet(int fFix);
int ORVAServicePPPoECheck(void);
/* 1 starts, 0 stops. 0, 19 (the start tool's own failure), or -1; a start
 * that fails leaves the switch off. */
int ORVAServicePPPoEEnable(int op);
/* Reads the interface, user name and its password. 0 or -1. */
int ORVAServicePPPoEGet(ORVAPPPOECONF *pConf);
/* Writes the interface and user name, and the password file with this one
 * account (0600). Control characters are refused (0x0D00). 0 or -1. */
int ORVAServicePPPoESet(const ORVAPPPOECONF *pConf);

/* ---- Service control ---- */
#ifdef __cplusplus
}
#endif
#include "orva/plugin.h"
#ifdef __cplusplus
extern "C" {
#endif

/* Service bits of OLIBNetService (the mask names services; rows run in a
 * fixed order). */
#define ORVA_SRV_AFP            0x00000001u
#define ORVA_SRV_MEDIA          0x00000002u  /* aside when ORVA_SRV_VOLUME is set */
#define ORVA_SRV_SMB            0x00000004u
#define ORVA_SRV_CRON           0x00000008u
#define ORVA_SRV_FTP            0x00000010u
#define ORVA_SRV_VOLUME         0x00000020u  /* the volume-bound services */
#define ORVA_SRV_WEB_USER       0x00000040u
#define ORVA_SRV_THUMB          0x00000080u
#define ORVA_SRV_NETBKP         0x00000100u
#define ORVA_SRV_NOSCRIPT_200   0x00000200u  /* aside when ORVA_SRV_VOLUME is set */
#define ORVA_SRV_PRINT          0x00000400u
#define ORVA_SRV_NOSCRIPT_800   0x00000800u  /* aside when ORVA_SRV_VOLUME is set */
#define ORVA_SRV_INDEXER        0x00001000u  /* aside when ORVA_SRV_VOLUME is set */
#define ORVA_SRV_SURVEILLANCE   0x00002000u  /* aside when ORVA_SRV_VOLUME is set */
#define ORVA_SRV_VIDEOCONV      0x00004000u
#define ORVA_SRV_NFS            0x00008000u
#define ORVA_SRV_RECOVER_MARKS  0x00010000u
#define ORVA_SRV_AVAHI          0x00020000u
#define ORVA_SRV_RELAY          0x00040000u
#define ORVA_SRV_LOGD           0x00080000u
#define ORVA_SRV_ISCSI          0x00100000u
#define ORVA_SRV_WEBDAV         0x00400000u
#define ORVA_SRV_NSLCD          0x00800000u
#define ORVA_SRV_SLAPD          0x02000000u
#define ORVA_SRV_SFTP           0x04000000u
#define ORVA_SRV_WEB_SYS        0x80000000u

/* Actions of OLIBNetService; 0 and values above 4 do nothing. */
#define ORVA_SRV_ACTION_STOP    1u
#define ORVA_SRV_ACTION_START   2u
#define ORVA_SRV_ACTION_RESTART 3u
#define ORVA_SRV_ACTION_RELOAD  4u

/* Change flags of SERVICE_PLUGIN_DATA and the services they add. */
#define ORVA_SRV_CHANGE_IP       0x1u   /* adds 0x00160005 */
#define ORVA_SRV_CHANGE_HOSTNAME 0x2u   /* adds 0x00020005 */
#define ORVA_SRV_CHANGE_MTU      0x4u   /* adds 0x7C7FD7FD */

/* The context of the "service" plugins. Of a caller's record only
 * uChangeFlags is read. */
typedef struct {
    PLUGIN_COMMON_DATA common;
    uint32_t uChangeFlags;   /* ORVA_SRV_CHANGE_* */
    uint32_t uDaemonAction;  /* the action of the call */
    uint32_t uResult;        /* the result mask */
} SERVICE_PLUGIN_DATA;

/* Stops (1), starts (2), restarts (3) or reloads (4) the services of
 * uServices (plus those of the context's change flags) under lock_srvmgr
 * (exclusive, 5 seconds), row by row in a fixed order; a failing row never
 * stops the run. With a context the "service" plugins run before (PRE) and
 * after (POST, with RESULT) the work, and the error code afterwards is the
 * one the work left. Scripts that cannot run or exit non-zero are logged
 * with their status. The result mask tells which services were acted upon
 * (0 or more), or -1: nothing to do (0x0D00, no lock taken), the lock not
 * had, or the plugins not opened (then no service is touched).
 * The FTP rows act only on processes whose program name is exactly "ftpd"
 * (never on "sftpd", never on the caller), and the FTP reload runs
 * "/usr/bin/killall" "-HUP" "ftpd" as an argument vector. */
int OLIBNetService(uint32_t uServices, uint32_t uAction, SERVICE_PLUGIN_DATA *pContext);
/* OLIBNetService(0x04008015, 4, NULL): AFP, SMB, FTP, NFS and SFTP reread
 * their settings. */
int ORVAServiceShareReload(void);
/* Sends SIGKILL to every process whose program name is exactly szName
 * (never the caller), up to 10 rounds 100 ms apart. 0 when none is left;
 * -1 when the process list cannot be read (0x0A00), for an empty name
 * (0x0D00), or when processes are still listed after the last round (they
 * are logged). */
int ORVAServiceKillByName(const char *szName);

/* After a share rename or move: the old name's service link is removed and
 * the new name's set to szNewPath (failures only logged). 0, or -1 with
 * 0x0D00 for a NULL argument. */
int ORVAServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath);

/* Whether a service link's target (or a share's folder) is a folder. Here,
 * below the shares, because the service links ask it. */
/* 1 an existing directory, 0 something else or missing, -1 stat failed
 * otherwise (nothing recorded); -1 with 0x0D00 for NULL, "/" alone or a
 * relative path. */
int ORVAShareCheckFolderState(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
