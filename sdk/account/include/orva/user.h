/* The user record and the user database cache.
 *
 * The local users live in "/etc/passwd", "/etc/shadow", "/etc/orvauser.conf",
 * "/usr/orva/etc/private/smbpasswd" and "/etc/orvaappprivilege.conf"; lookups
 * read a cache of six btree files, "/tmp/.db.user" followed by ".name.2661",
 * ".misc.2661", ".shadow.2661", ".smb.2661", ".uid.2661" and
 * ".appprivilege.2661", keyed by the UTF-8 upper-cased name with its NUL
 * (at most OLIB_BDB_KEY_NAME_SIZE bytes). Domain and LDAP users are added to
 * the name file. The shadow and smb files hold password hashes: 0600; the
 * other four 0644.
 *
 * None of these functions takes a lock: callers hold lock_pw around every
 * use of a handle (readers 0x15, account changes 0x76; 5 seconds).
 *
 * A cache is rebuilt when a file is missing, smaller than 8192 bytes, or
 * when the modification time of "/etc/passwd" (name and uid files),
 * "/etc/orvauser.conf", "/etc/shadow" or "/etc/orvaappprivilege.conf"
 * differs from the sync time stored in its file. A rebuild fills new files
 * in a private root directory under "/tmp" and renames them over the live
 * ones; the replaced files get "#ORVA@DEPRECATED" 1, and a holder whose
 * files were replaced reopens the new ones without rebuilding. A rename that
 * fails part-way removes the live set, so the next open rebuilds it whole.
 *
 * Every stored 32-bit number ("#CURRENT_UID", the sync times, the marks) is
 * big-endian. */
#ifndef ORVA_USER_H
#define ORVA_USER_H

#include <stdint.h>

#include "orva/bdb.h"
#include "orva/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of the user module beside the base library's. */
#define ORVA_ERR_NO_SOURCE        0x0600  /* a source account file is missing */
#define ORVA_ERR_USER_BAD_NAME    0x1A00
#define ORVA_ERR_USER_EXISTS      0x1C00
#define ORVA_ERR_USER_NOT_EXIST   0x1D00
#define ORVA_ERR_USER_NO_UID      0x1F00
#define ORVA_ERR_NOT_DONE         0x2A00
#define ORVA_ERR_TMP_REMOVE       0x3900
#define ORVA_ERR_CURSOR_SET       0x8000
#define ORVA_ERR_CURSOR_ENUM      0x9900
#define ORVA_ERR_SYSTEM_USER      0xB800
#define ORVA_ERR_NO_ADMIN         0xDC00

/* Kinds of an account name, and masks of them. */
#define ORVA_ACCOUNT_KIND_LOCAL  1
#define ORVA_ACCOUNT_KIND_DOMAIN 2
#define ORVA_ACCOUNT_KIND_LDAP   8
#define ORVA_ACCOUNT_KIND_ALL    0xB

/* The user record: one heap block, this header followed by its strings
 * (name, password, description, home, shell, mail, each with its NUL). A
 * string given as null points at the block's last byte and reads "". */
typedef struct {
    char *szName;             /* as spelled in the account files; never empty */
    char *szPassword;         /* MD5-crypt hash (or a new clear text for the user set) */
    uint32_t uid;             /* 0xFFFFFFFF: domain/LDAP user, or "choose one" */
    uint32_t gid;             /* 0xFFFFFFFF: domain/LDAP user, or gid 100 */
    char *szDescription;      /* the comment field, colon encoding removed */
    char *szHome;
    char *szShell;
    int32_t expireDay;        /* expires at the end of this day since 1970-01-01; -1 never */
    uint32_t fCannotChangePassword;
    char *szMail;
    uint32_t kind;            /* ORVA_ACCOUNT_KIND_* of the name */
    uint32_t privilege;       /* the old privilege field of "/etc/orvauser.conf" */
    uint32_t cbCapacity;      /* bytes allocated for the whole block */
} ORVAUSER;

/* The open user database: one btree handle per file. */
typedef struct {
    OLIBBDB *pPWDName;
    OLIBBDB *pPWDUID;
    OLIBBDB *pPWDSMB;
    OLIBBDB *pPWDOrvaser;
    OLIBBDB *pPWDShadow;
    OLIBBDB *pAppPrivilege;
} ORVAUSERDB;

/* The live base of the cache files and the folder of its builds. */
#define ORVA_USERDB_BASE "/tmp/.db.user"
#define ORVA_USERDB_MIN_SIZE 8192

/* Builds (or rebuilds in place) *ppUser. The strings must not point into the
 * block *ppUser already holds (its first to its last byte): 0x0D00. 0 or -1
 * (0x0D00 null record or empty name, 0x0200). */
int ORVAUserAlloc(ORVAUSER **ppUser, const char *szName, const char *szPassword, uint32_t uid, uint32_t gid,
                  const char *szDescription, const char *szHome, const char *szShell, int32_t expireDay,
                  uint32_t fCannotChangePassword, const char *szMail);
void ORVAUserFree(ORVAUSER *pUser);

/* The live database, built or rebuilt when needed; null on failure. When the
 * check of an existing database fails (a source file missing: 0x0600) the
 * old handle is still returned. Close it with ORVAUserDBClose. */
ORVAUSERDB *ORVAUserDBOpen(void);
/* Opens the six files under szBase into a new handle; files it had to create
 * are filled from the account files (only for a build base: on the live base
 * a missing file is -1 with 0x0900). On success the caller's old handle is
 * closed and replaced. 1 built, 0 all six existed, -1 (*ppDb unchanged). */
int ORVAUserDBOpenFile(ORVAUSERDB **ppDb, const char *szBase);
/* 0 current, 1 rebuilt or reopened (*ppDb then holds the new files), -1. */
int ORVAUserDBCheckAndRebuild(ORVAUSERDB **ppDb);
/* Builds a whole new database and renames it over the live one. 0 or -1
 * (0x0900 build failed: live set kept; 0x0300 or 0x2800 a rename failed: the
 * live set is removed). */
int ORVAUserDBRebuild(void);
/* Refreshes the domain user list and rebuilds when it changed: 1 rebuilt, 0
 * nothing needed or possible, -1. */
int ORVAUserDBDomainRebuild(int fForce);
void ORVAUserDBClose(ORVAUSERDB *pDb);

#ifdef __cplusplus
}
#endif

#endif
