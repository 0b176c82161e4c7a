#ifndef ORVA_USER_INTERNAL_H
#define ORVA_USER_INTERNAL_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <string.h>
#include <time.h>

#include "orva/user.h"

/* Sources of the cache. */
#define USER_PASSWD_PATH "/etc/passwd"
#define USER_SHADOW_PATH "/etc/shadow"
#define USER_ORVAUSER_PATH "/etc/orvauser.conf"
#define USER_SMBPASSWD_PATH "/usr/orva/etc/private/smbpasswd"
#define USER_APPPRIV_PATH "/etc/orvaappprivilege.conf"
#define USER_ORVAINFO_PATH "/etc/orvainfo.conf"
#define USER_EVENT_TOOL "/usr/orva/bin/orvalogset1"

/* Builds are made in a private directory under /tmp (the engine ignores
 * O_EXCL and O_NOFOLLOW, so a predictable name there is not safe). */
#define USER_BUILD_DIR_TEMPLATE "/tmp/.db.user.tmp.XXXXXX"
#define USER_BUILD_BASE_NAME "/.db.user"
/* Made by a user set before it stores its first record and removed after
 * its dump: a set killed in between can have left records in the cache that
 * the account files never got, under sync stamps that still match. */
#define USER_SET_MARK_PATH "/tmp/.db.user.set"

#define USER_KEY_CURRENT_UID "#CURRENT_UID"
#define USER_KEY_CURRENT_UID_LEN 12
#define USER_UID_INDEX_NAME "_@UID__INDEX@_"
#define USER_UID_KEY_SIZE 17

/* The six files in the order they are opened and renamed. */
struct UserDBFile {
    const char *szSuffix;
    OLIBBDB *ORVAUSERDB::*pSlot;
    int fDup;
    mode_t mode;
};
extern const UserDBFile g_rgUserDBFiles[6];

static inline uint32_t UserINameKind(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    if (strchr(szName, '\\') != nullptr) {
        return ORVA_ACCOUNT_KIND_DOMAIN;
    }
    if (strchr(szName, '@') != nullptr) {
        return ORVA_ACCOUNT_KIND_LDAP;
    }
    return ORVA_ACCOUNT_KIND_LOCAL;
}

/* The upper-cased name into a key buffer of OLIB_BDB_KEY_NAME_SIZE bytes:
 * its length with the NUL, or -1 (0x0100 too long, the unicode errors). */
int UserIKeyOfName(const char *szName, char szKey[OLIB_BDB_KEY_NAME_SIZE]);
/* UserIKeyOfName for a cache build: the key length; 0 when the name has no
 * key and is left out (logged under the caller's name); -1 out of memory. */
int UserIBuildKeyOfName(const char *szName, char szKey[OLIB_BDB_KEY_NAME_SIZE], const char *szSrc, int line);

/* A uid or gid text read as a 32-bit unsigned number the way the account
 * files have always been read ("-1" is all bits set; trailing text after
 * the digits is ignored): 0, or -1 with 0x4000 for no number, a 0 not
 * written as "0", or a value beyond 32 bits. */
int UserIParseId(const char *szText, uint32_t *pId);

/* Switches the effective uid to 0 when it is not; restores it. */
bool UserISeteuidRoot(uid_t *pUidOld);
void UserISeteuidBack(uid_t uidOld);

int UserDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup, mode_t mode);
int UserDBOpenAll(ORVAUSERDB **ppDb, const char *szBase);
/* ORVAUserDBOpen for a read-modify-write: null (the check's error kept)
 * when an existing database is older than its sources and cannot be
 * rebuilt; a missing source still gives the old handle. */
ORVAUSERDB *UserIDBOpenCurrent(void);
int UserDBBuild(ORVAUSERDB *pDb);
int UserDBPasswdBuild(OLIBBDB *pName, OLIBBDB *pUid);
int UserDBNextUidBuild(OLIBBDB *pUid, const char *szPath);
int UserDBDomainBuild(OLIBBDB *pName);
int UserDBLDAPBuild(OLIBBDB *pName);
int UserDBGetLineBuild(OLIBBDB *pDb, const char *szPath, const char *szSeparator);
int UserDBAppPrivBuild(OLIBBDB *pAppPriv);
int UserDbConfSyncTimeSet(ORVAUSERDB *pDb);
/* 1 with lock_pw held shared when a dead set's marker is there (the cache
 * must be rebuilt), else 0; the unlock removes the marker after a rebuild. */
int UserIDeadSetLock(void);
void UserIDeadSetUnlock(int fRebuilt);

/* The modification times of the five sources (passwd, shadow, orvauser.conf,
 * smbpasswd, orvaappprivilege.conf) and the newest of them, and their store
 * into the six files, each then dated *pDate (AccountIStampDate). A build
 * takes the times and its date before it reads the sources: a source changed
 * while it is read then differs from its stamp or is not older than the
 * date, and the next check rebuilds. */
#define USER_SOURCE_COUNT 5
struct UserISourceTimes {
    int32_t rgTime[USER_SOURCE_COUNT];
    struct timespec newest;
};
int UserISourceTimesGet(UserISourceTimes *pTimes);
int UserISourceTimesStore(ORVAUSERDB *pDb, const UserISourceTimes *pTimes, const struct timespec *pDate);

/* Stores the names of a domain or LDAP list (the text before each line's
 * last colon; lines without one skipped) in the name file: the number
 * stored, or -1. */
int UserIListBuild(OLIBBDB *pName, FILE *fp);

/* ---- One user's entries ---- */

#define USER_GUEST_INFO_PATH "/etc.defaults/orvainfo.conf"
#define USER_UID_SYSTEM_MAX 1024
#define USER_UID_GUEST 1025
#define USER_UID_EXEMPT 1022
#define USER_UID_RING_FIRST 1024
#define USER_UID_RING_LAST 5120
#define USER_HASH_HEX_SIZE 33

/* A name-file line split in place at its 7 fields. */
struct UserIPasswdLine {
    char *rgField[7];  /* name, "x", uid, gid, description, home, shell */
    uint32_t uid;
    uint32_t gid;
};
/* A shadow line split in place at its 9 fields. */
struct UserIShadowLine {
    char *rgField[9];
    long rgNumber[7];  /* fields 3 to 9: -1 when empty (field 9: 0) */
};
int UserDBPasswdUnpack(char *szLine, UserIPasswdLine *pLine);
int UserDBShadowUnpack(char *szLine, UserIShadowLine *pLine);
/* Splits szLine in place at every colon into exactly cField fields: 0, or
 * -1 (0x4000). */
int UserISplitFields(char *szLine, char **rgField, int cField);
/* A stored text value as a NUL-terminated heap copy (values from the files
 * are not trusted to hold their NUL): null (0x0200). */
char *UserIValueText(const void *pValue, size_t cbValue);
/* Walks an id file (uid or gid) in key order, handing each record's name
 * (its value, upper-cased) to pfnEach: 1 goes on, 0 stops the walk, -1 stops
 * it failed. 1 at the end of the file, 0 stopped, -1 failed. */
int UserIIdWalk(OLIBBDB *pId, int (*pfnEach)(const char *szUpper, void *pCtx), void *pCtx);
/* Whether every local name of an id file stands on one record only: 1; 0 for
 * a name on two, logged as "<szWord> [<name>] stands on more than one line
 * of <szPath>" and recorded as 0x4000 under the caller's name; -1 failed. */
int UserIIdNamesOnce(OLIBBDB *pId, const char *szWord, const char *szPath, const char *szSrc, int line);
/* Hands every line of szPath but "#" comments, without its line end, to
 * pfnLine: 1 stored, 0 skipped, -1 stops failed. 0; -1 failed (an open
 * failure recorded under the caller's name); -2 when the file could not be
 * read to its end (errno kept for the caller's log). */
int UserIFileLinesRead(const char *szPath, int (*pfnLine)(char *szLine, void *pCtx), void *pCtx,
                       const char *szSrc, int line);
/* Walks the name file in key order, handing each key and value as texts to
 * pfnEach (which may cut the value up): 1 counts the entry, 0 skips it, -1
 * stops the walk failed. The count, or -1 (a cursor failure recorded under
 * the caller's name). */
int UserINameWalk(ORVAUSERDB *pDb, int (*pfnEach)(char *szKey, char *szLine, void *pCtx), void *pCtx,
                  const char *szSrc, int line);

int UserLMHashHex(const char *szPassword, char szHex[USER_HASH_HEX_SIZE]);
int UserNTHashHex(const char *szPassword, char szHex[USER_HASH_HEX_SIZE]);
char ORVAUserSaltChar(long long n);
/* Removes the live database files: the next open rebuilds them. */
void UserIDBRemoveLive(void);

/* The records a user change may touch, read before the change so that a
 * failure part-way can put every one of them back. */
#define USER_SNAPSHOT_SLOTS 12

struct UserISnapshotValue {
    void *p;
    size_t cb;
};
struct UserISnapshotSlot {
    OLIBBDB *pDb;
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    size_t cbKey;
    UserISnapshotValue *rgValues;  /* in stored order; none: the key is absent */
    size_t cValues;
};
struct UserISnapshot {
    UserISnapshotSlot rgSlots[USER_SNAPSHOT_SLOTS];
    size_t cSlots;
};

/* Reads every record of a text key (with its NUL) once: 0 or -1. */
int UserISnapshotAdd(UserISnapshot *pSnap, OLIBBDB *pDb, const char *szKey);
/* Makes every key hold exactly its saved records again: 0 or -1. */
int UserISnapshotRestore(const UserISnapshot *pSnap);
void UserISnapshotFree(UserISnapshot *pSnap);


/* UserIListBuild with the value "<name><szValueTail>", only names of the
 * kind given (0: any; others logged and skipped) and keys of at most
 * cbKeyMax bytes (longer ones logged and skipped). */
int UserIListBuildAs(OLIBBDB *pName, FILE *fp, const char *szValueTail, uint32_t kind, int cbKeyMax);
/* UserIListBuildAs over the list file szList, whose sync time is then set:
 * 0 or -1. Logs under the caller's name: an open failure as "fopen(<list>)
 * failed. <szErrnoLabel><error>", an empty list as "<szWhat> build nothing". */
int UserIListFileBuild(OLIBBDB *pName, const char *szList, const char *szValueTail, uint32_t kind, int cbKeyMax,
                       const char *szErrnoLabel, const char *szWhat, const char *szSrc, int line);

/* The number after the index marker "#$<szIndexName>$" of an account
 * file: true when some line had one (the last read in *pNumber; reading stops
 * at one ended by "$"). */
bool UserIReadIndex(FILE *fp, const char *szIndexName, long long *pNumber);
/* The highest id of an id file: its last key that is not reserved, read as
 * a decimal number. 0, or -1 (0x8000, 0xB200, 0x4000). */
int UserIHighestId(OLIBBDB *pId, uint32_t *pId32);

#endif
