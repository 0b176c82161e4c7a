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
#include "orva/list.h"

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

/* ---- One user's entries (no lock taken, no account file written) ------ */

/* Home folder of a user given none: "<this>/<name>". */
#define ORVA_USER_HOME_BASE "/var/services/homes"
#define ORVA_USER_DEFAULT_SHELL "/bin/csh"

/* The user stored under the upper-cased name into a new *ppUser (free it
 * with ORVAUserFree). 0, or -1: 0x0D00, 0x1D00 not stored, 0x4000 a stored
 * line of the wrong form, 0x1A00 an empty stored name. */
int ORVAUserDBGet(ORVAUSERDB *pDb, const char *szUpperName, ORVAUSER **ppUser);
/* 1 when the key (cchKey bytes, without its NUL) is in the name file, its
 * stored name then copied into szOut when given; 0 when not (0x1D00), on a
 * bad argument (0x0D00; szOut may be null only with cbOut 0) and when the
 * name does not fit into szOut (0x0100). */
int ORVAUserDBCheckExists(ORVAUSERDB *pDb, const char *szKey, int cchKey, char *szOut, size_t cbOut);
/* Stores a local user: new (szOldName null), or replacing the user stored
 * under szOldName (change or rename; the application list moves along). A
 * record whose password equals the stored hash keeps the hash and the SMB
 * hashes; any other text is hashed as the new password. Null shell, password
 * and mail become "/bin/csh", "" and "" in the record; a null home is
 * "/var/services/homes/<name>" in the stored line only.
 * All or nothing: 0, or -1 with every record as before (when even putting
 * them back fails, the live database files are removed so that the next
 * open rebuilds them from the account files). Errors: 0x0D00 (also ":" or a
 * control byte in home, shell or mail, a control byte in the description),
 * 0x1A00 bad name, 0x1C00 the name is taken, 0x1D00 no old user, 0x4000,
 * 0xB800 renaming a system user, and the database's. */
int ORVAUserDBSet(ORVAUSERDB *pDb, const char *szOldName, size_t cchOldName, ORVAUSER *pUser);
/* Deletes a local user's records: its own uid record (other users of the
 * uid keep theirs), its name, smb, misc, shadow and application records. 0
 * or -1 (0x0D00, 0x1D00, 0x4000, 0xB800 a system user: uid up to 1024, or
 * 1025 with guest accounts, except 1022). */
int ORVAUserDBDelete(ORVAUSERDB *pDb, const char *szUpperName);
/* The next free uid from "#CURRENT_UID" + 1 (or the highest stored + 1) in
 * the ring 1024-5120. 0, or -1 (0x1F00 none free, 0xB200, 0x4000). */
int ORVAUserGetFreeUid(ORVAUSERDB *pDb, uint32_t *pUid);
/* The MD5-crypt hash of a password in the crypt library's static buffer;
 * the salt is taken from an MD5-crypt text, drawn from the clock when
 * empty, else used as given. Null (0x0D00 null arguments, 0x0A00 refused by
 * the crypt library). */
char *SzSDKIWrapMD5Encrypt(const char *szPassword, const char *szSalt);
/* 1 when the text holds "$1$" followed by more than 9 characters, else 0. */
int ORVAUserIsPasswdMD5Encrypt(const char *szText);
/* 1 for a valid local user name: 1 to 64 UTF-8 characters of letters,
 * digits, ".", "-", "_", blanks and bytes above 127; not beginning with a
 * blank or "-", not ending with a blank; not "." or "..". */
int ORVAUserIsValidName(const char *szName);
/* The name-file line of the record into *ppBuf (grown to fit): its length
 * with the NUL, or -1 (0x0D00, 0x1A00 empty name). */
int ORVAUserDBPack(const ORVAUSER *pUser, char **ppBuf, size_t *pcbBuf);
/* 1 unless "/etc.defaults/orvainfo.conf" holds guestsupport="no"; read once
 * per process. */
int ORVAUserIsGuestSupport(void);

/* ---- Lookup and enumeration (each reader takes lock_pw 0x15, 5 s) ---- */

/* Kind bit of ORVAUserEnum: the domain users named in the shared folders'
 * write lists. */
#define ORVA_USER_ENUM_DOMAIN_USED 4

/* The walk behind that bit reads the share database, which stands above
 * this library: the share library defines it (ORVAUserPushDomainUserUsed,
 * orva/user_domain_used.h) and hands it in here before main in every program
 * that links it. Without it ORVAUserEnum fails a mask with bit 4 (0x0900: no
 * share database to read). */
typedef int (*ORVAUSERDOMAINUSEDFN)(OLIBSZLIST **ppList);
void ORVAUserDomainUsedWalkSet(ORVAUSERDOMAINUSEDFN pfnWalk);

/* One node of the local user list. */
typedef struct ORVALOCALUSERINFO {
    uint32_t uid;
    uint32_t gid;
    char *szName;  /* own heap copy */
    struct ORVALOCALUSERINFO *pNext;
} ORVALOCALUSERINFO;

/* A local name from the cache, any other from the system's name service.
 * 0, or -1 (0x0D00, 0x1D00 unknown, 0x2A00 the name service failed, 0x0400
 * lock, 0x0500 unlock: no record then, 0x0900, 0x0200). Free *ppUser with
 * ORVAUserFree. Two rules for "cannot change the password" meet here: a
 * cached user cannot when the shadow minimum is at least its maximum; a
 * name-service user when the days since the last change are below the
 * minimum. */
int ORVAUserGet(const char *szUserName, ORVAUSER **ppUser);
/* The ids asked for (at least one pointer): 0, or -1 (also when the record
 * has a uid or gid of 0xFFFFFFFF). */
int ORVAUserGetUGID(const char *szUserName, uint32_t *pUid, uint32_t *pGid);
/* The first cached user of the uid, else the name service's. 0 or -1. */
int ORVAUserGetByUid(uint32_t uid, ORVAUSER **ppUser);
/* Pushes the names of the kinds in mask (1 local, 2 domain, 8 LDAP, 4 the
 * domain users in use, listed first) in the byte order of their upper-cased
 * keys, hidden accounts left out: uid 0 other than "root", local uids below
 * 1024 other than 1022, and 1025 without guest support. The count, or -1
 * (0x0D00, 0x4000, 0x9900, 0x0400, 0x0500, 0x0900, the walk's codes). */
int ORVAUserEnum(OLIBSZLIST **ppList, uint32_t mask);
/* The count ORVAUserEnum gives for mask (bits among 0xB), or -1. */
int ORVAUserTotalNum(uint32_t mask);
/* "maxaccounts" of "/etc.defaults/orvainfo.conf" minus the local users
 * listed (may be negative); 0 for an empty value; -1 for a missing key or
 * a failure. */
int ORVAUserRemainNum(void);
/* The listed local users with their ids: the count, or -1 with *ppList
 * null. Free with ORVALocalUserInfoFree (null allowed). */
int ORVALocalUserInfoEnum(ORVALOCALUSERINFO **ppList);
void ORVALocalUserInfoFree(ORVALOCALUSERINFO **ppList);
/* Internal, for the upgrade step that checks every local user's ids: the
 * names ORVAUserEnum lists for ORVA_ACCOUNT_KIND_LOCAL, in its order and
 * with its failures, as nodes of ORVALocalUserInfoEnum, from one walk of
 * the cache where the two would walk it twice. A node whose line does not
 * hold both ids has uid and gid 0xFFFFFFFF. The count, or -1 with *ppList
 * null. */
int UserILocalUserIdsEnum(ORVALOCALUSERINFO **ppList);
/* The LAN Manager and NT hash texts of the smb file (sizes exactly 33). 0,
 * or -1 (0x0D00, 0x1D00, 0x4000). */
int ORVAUserGetSmbHash(const char *szUserName, char *szLM, int cbLM, char *szNT, int cbNT);
/* 1 when now is past the local day expireDay (-1: never, 0). Sets TZ of the
 * process from "/etc/TZ" (which must end with a newline) on every call. */
int ORVAUserCheckExpired(int32_t expireDay);
/* 1 or 0 from the user's record; -1 when it cannot be read. */
int ORVAUserIsExpired(const char *szUserName);
/* Direct name-service queries; only the outputs given are filled (texts
 * when their buffer and size are given). The last two go together; without
 * a shadow entry the expiry day is 100000 and cannot-change 0. ByName: 1
 * found, -1 not found or failure; ByUid: 1, 0 not found, -1. */
int ORVAUserInfoGetFromNssByName(const char *szUserName, uint32_t *pUid, uint32_t *pGid, char *szGecos,
                                 size_t cbGecos, char *szHome, size_t cbHome, char *szShell, size_t cbShell,
                                 uint32_t *pCannotChange, int32_t *pExpireDay);
int ORVAUserInfoGetFromNssByUid(uint32_t uid, char *szName, size_t cbName, uint32_t *pGid, char *szGecos,
                                size_t cbGecos, char *szHome, size_t cbHome, char *szShell, size_t cbShell,
                                uint32_t *pCannotChange, int32_t *pExpireDay);

/* Removes the six live cache files (failures only logged), so that the next
 * open rebuilds them from the account files: for a change whose records are
 * stored but whose account files could not be written. */
void ORVAUserDBLiveRemove(void);

#ifdef __cplusplus
}
#endif

#endif
