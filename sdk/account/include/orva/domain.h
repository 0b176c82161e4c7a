/* Windows-domain membership: the join request and its state file, the
 * discovery of realm, NetBIOS name and controllers, the domain user and
 * group lists and the refresh of the account databases from them. The SMB
 * client tools live in "/usr/orva/bin/" and are run as argument vectors;
 * a password reaches them only on standard input. */
#ifndef ORVA_DOMAIN_H
#define ORVA_DOMAIN_H

#include <stddef.h>
#include <stdint.h>

#include "orva/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_WIN_PRIVATE_DIR "/usr/orva/etc/private/"
#define ORVA_WIN_STATE_FILE "/var/log/winlock.state"
#define ORVA_WIN_ADSINFO ORVA_WIN_PRIVATE_DIR "adsinfo"
#define ORVA_WIN_WORKGROUP_FILE ORVA_WIN_PRIVATE_DIR "workgroup"
#define ORVA_WIN_KDC_IP ORVA_WIN_PRIVATE_DIR "kdc_ip"
#define ORVA_WIN_PDC_IP ORVA_WIN_PRIVATE_DIR "pdc_ip"
#define ORVA_WIN_DOMAIN_INFO ORVA_WIN_PRIVATE_DIR "domain_info"
#define ORVA_WIN_NET "/usr/orva/bin/net"
#define ORVA_WIN_WBINFO "/usr/orva/bin/wbinfo"
#define ORVA_WIN_NMBLOOKUP "/usr/orva/bin/nmblookup"
#define ORVA_WIN_USER_PID_FILE "/tmp/domain_user.pid"
#define ORVA_WIN_GROUP_PID_FILE "/tmp/domain_group.pid"
/* A recorded controller older than this is not tested. */
#define ORVA_WIN_DC_FRESH_SECONDS 30

#define ORVA_ERR_WIN_WORKGROUP 0x8000 /* no workgroup name in the private "workgroup" file */
#define ORVA_ERR_WIN_ADDRESS 0x1100   /* an address longer than 15 characters */
#define ORVA_ERR_WIN_NO_SID 0xDB00    /* the tool gave no SID line */

/* The join request. */
typedef struct {
    uint32_t dwMode;  /* 0 workgroup; 1 domain with list fetch; other: domain only */
    uint32_t dwFlags;
    char *szName;
    char *szAccount;
    char *szPassword;
    char szPasswordServer[128]; /* comma-separated hosts or host:port; "*": discovery */
    char szKdcList[8196];
    char szRealm[256];
    char szWorkgroup[128];
} ORVAWINJOININFO;

/* Empties "/var/log/winlock.state" and writes the one line "key=value".
 * 0, or -1 (0x0900 when the file cannot be opened). */
int WINIState1Set(const char *szKey, const char *szValue);

/* 1 when the first "security" key of smb.conf is exactly "ads", else 0. */
int WINIIsSecurityAds(void);
/* The first "workgroup" key of smb.conf into szOut (cleared first). 0 or -1. */
int ORVAWinWorkgroupGet(char *szOut, size_t cbOut);

/* ---- Discovery ---- */

/* "net ads info" with -w, -S, -I and each usable entry into the private
 * "adsinfo"; 0 at the first exit status 0, else -1. */
int WINIAdsInfoByServers(const char *szServerList);
/* Fills pInfo->szRealm from "adsinfo" (password servers, workgroup, KDC
 * list in that order). 0 or -1. */
int WINIGetRealm(ORVAWINJOININFO *pInfo);
/* "net lookup ldap" of the realm into the private "kdc_ip": 1 or 0. */
int ORVAWinISearchLDAP(const char *szRealm);
/* The lines of "kdc_ip", each with its line end, joined by ",". 1, or -1
 * when the file is empty or cannot be opened. */
int ORVAWinIGetKDCIP(char *szOut, size_t cbOut);
/* The address of the first line of "pdc_ip" (up to ":" or the line end)
 * into szIp (16 bytes). 1, or -1 (0x0D00, 0x0900, 0x0A00, 0x1100). */
int WINIGetPdcIp(char *szIp);
/* The NetBIOS workgroup of the controllers of the list (nmblookup -A) into
 * szOut and the private "workgroup". 0 or -1 (the state file says why). */
int WINIWorkgroup(char *szOut, size_t cbOut, const char *szServerList);
/* The name after the first blank of the first line of the private
 * "workgroup". 0 or -1 (0x8000 for a missing file or an empty name). */
int WINIReadADSWorkgroup(char *szOut, size_t cbOut);
/* Sets a key of the private "domain_info" to the formatted value. 0 or -1. */
int WINIDomainInfoSet(const char *szKey, const char *szValueFmt, ...) __attribute__((format(printf, 2, 3)));
/* The reader's result of the key of "domain_info"; -1 when negative. */
int WINIDomainInfoGet(const char *szKey, char *szValue, int cbValue);
/* The controller recorded under szServerKey into szDC: 1 when recorded and
 * fresh (no time key, at most 30 seconds old, or in the future), 0 when none
 * or older, -1 on a read error. */
int WINIDomainInfoGetDC(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC);

/* ---- Domain user and group lists ---- */

/* Fetches the user (0) or group (1) list in a background process guarded
 * by "/tmp/domain_user.pid" or "/tmp/domain_group.pid". The caller gets 0
 * at once; the fetching child (or the caller itself when the fork fails)
 * returns the fetch's result, 0 or -1, from this call. A pid file of a live
 * process makes the call return 0 without doing anything; one of a process
 * that is gone is stale and ignored. */
int ORVAWinGetDomainUG(unsigned fGroup);
/* Runs rgszArgv (element 0: the program's path) with standard output, and
 * with fWithStderr its error output too, into szOutFile, and szPassword (may
 * be NULL) and a line end on standard input. 0 when it exits with 0 and left
 * a non-empty file, else -1. */
int WINIRunListCommand(char *const rgszArgv[], const char *szPassword, int fWithStderr, const char *szOutFile);
/* The "net ads|rpc user|group" methods over the servers of the list into
 * szOutFile. 0 or -1. */
int WINIGetDomainUGByNet(unsigned fGroup, const char *szServerList, const char *szOutFile);
/* Splits "DOMAIN\user%password" of "net getauthuser" into the buffers (each
 * part with its NUL must fit; a missing part stays empty). 0 or -1. */
int WINIGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass, int cbPass);
/* The name of a SID ("wbinfo -s"): the first output line without its last
 * blank and what follows. 0 or -1. */
int ORVADomainNameGetBySid(const char *szSid, char *szName, size_t cbName);
/* The SID of the joined domain ("wbinfo -D"): 1, 0 when no member or SMB is
 * off, -1 (0x0D00, 0x0900, 0x2900 too small, 0xDB00 no SID line). */
int ORVAWinDomSidGet(char *szSID, size_t cbSID);
/* Removes the files of "/tmp/webfm" whose names hold
 * "webfm.domain.validshare". 0, or -1 when the folder cannot be opened. */
int ORVAWinRemoveDomainShareCache(void);

/* Refreshes the domain group list and rebuilds the group database when it
 * changed: 1 rebuilt, 0 nothing needed or possible, -1 failed. A refresh
 * that finds itself in the background fetch's process completes with the new
 * list and ends that process instead of returning; ORVAUserDBDomainRebuild
 * (orva/user.h) does the same for the user list. */
int ORVAGroupDBDomainRebuild(int fForce);

/* ---- Samba global settings of the domain ---- */

#define ORVA_WIN_SMB_ADS "/usr/orva/etc/smb.ads"
#define ORVA_WIN_LAST_JOIN_INFO ORVA_WIN_PRIVATE_DIR "last_join_info"
#define ORVA_WIN_KRB5_CONF "/etc/krb5.conf"
#define ORVA_WIN_KINIT "/usr/orva/sbin/kinit"
#define ORVA_WIN_SYNC_DC_TIME "/usr/orva/bin/orvasyncdctime"
#define ORVA_WIN_DC_TEST "/usr/orva/bin/orvadctest"
#define ORVA_WIN_CANNOT_CONNECT_DC ORVA_WIN_PRIVATE_DIR ".cannot_connect_to_dc"
#define ORVA_WIN_SAMBA_SCRIPT "/usr/orva/etc/rc.d/S80samba.sh"

/* Rewrites the domain keys of [global] for the request: a workgroup
 * (dwMode 0), an NT4 domain or, with fAds, an ADS domain; fSign 1 sets
 * "client ldap sasl wrapping" to "sign". Under lock_smb (exclusive, 10 s).
 * Only the lines of those keys change (ORVAWinSmbConfGlobalSet). 0, or -1
 * with smb.conf as it was. */
int ErrWINISmbConfModify1(const ORVAWINJOININFO *pInfo, int fAds, int fSign);
/* Sets the settings of smb.conf's [global] given a value and removes those
 * given none (a null value), changing only their lines wherever Samba reads
 * them as global: above the first header and in every section named
 * "global" or "globals" (the name up to the first "]", without case or
 * blanks); a line ending in "\" goes on over the next, setting names match
 * without case or blanks. A setting's first line in the first "[global]"
 * (as OLIBCFileMatchSection finds it) becomes "\t<key>=<value>", or the line
 * stands right under that header; a file without that header gets one, with
 * the lines, at the top. Its other lines in the global parts go. Every other
 * line stays as it was. Each key is given once; the caller holds lock_smb.
 * 1 written; -1 with 0x0D00, nothing written, for a key that would not
 * read back as itself (empty, starting with "[", "#", ";", "\" or a blank,
 * ending in a blank, holding "=" or a line break; blanks are Samba's, which
 * it passes over at a line's start: space, tab, vertical tab, form feed,
 * carriage return) or a value holding a line break or ending in "\"; -1
 * with 0x4000, nothing written, for a file whose global settings are
 * not all read here: a line starting with "\", a header without "]" or
 * ending in "\", an "include", a global "config backend"; or the file's
 * error. */
int ORVAWinSmbConfGlobalSet(const char *const *rgszKeys, const char *const *rgszValues, int nKeys);
/* 0 when the name holds none of ; = " > < * + : \ | ? , [ ] /, else -1. */
int WINIIsValidWorkgroupName(const char *szName);
/* Drops the keys that begin with "#" or ";" from the hash. 0 or -1. */
int WINITrimMarkElements(OLIBSZHASH *pshHash);

/* ---- Join methods ----
 * The request's texts are filled in place (realm, KDC list, workgroup); the
 * password reaches "net" and kinit on standard input only. A failed join
 * leaves "/etc/krb5.conf" as last written. 0 or -1 unless said otherwise. */

/* The ADS method: realm, controllers, NetBIOS name, Kerberos login, then the
 * join without and with LDAP signing. */
int WINIAdsJoin(ORVAWINJOININFO *pInfo);
/* The NT4 method ("net rpc join"). */
int WININt4Join(ORVAWINJOININFO *pInfo);
/* The ADS join through the tool, then the smb.conf rewrite. */
int WINIAdsJoinSetConf(ORVAWINJOININFO *pInfo, int fSign);
/* Writes "smb.ads" (removed again in every case) and runs the join tool. */
int WINICheckAndJoinDomain(ORVAWINJOININFO *pInfo, int fAds, int fSign);
/* Writes "/etc/krb5.conf", sets the clock and gets a ticket with kinit: a
 * silent kinit that exits 0 is success. */
int WINIDoKrb5Login(ORVAWINJOININFO *pInfo, int fWithIp);
/* Writes "/etc/krb5.conf": 1, or -1. */
int WINICreateKrb5Conf(const ORVAWINJOININFO *pInfo, int fWithIp, int fDnsLookupKdc);

/* ---- Membership ---- */

/* Adds (fAdd) or removes "winbind" for passwd, shadow and group. 0 or -1. */
int WININssWinbindSet(int fAdd);
/* "net setauthuser -U account", the password on standard input. */
void WINISetAuthUser(const char *szName, const char *szAccount, const char *szPassword);
/* Copies smb.conf and the private workgroup and domain lists to ".bak"
 * beside them: 0, or -1 at the first failed copy. */
int WINIBackupFiles(void);
/* Puts the ".bak" copies back; a file without one is removed. */
void WINIRestoreFiles(void);

#ifdef __cplusplus
}
#endif

#endif
