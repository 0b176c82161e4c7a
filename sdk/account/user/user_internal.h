#ifndef ORVA_USER_INTERNAL_H
#define ORVA_USER_INTERNAL_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <string.h>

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
int UserDBBuild(ORVAUSERDB *pDb);
int UserDBPasswdBuild(OLIBBDB *pName, OLIBBDB *pUid);
int UserDBNextUidBuild(OLIBBDB *pUid, const char *szPath);
int UserDBDomainBuild(OLIBBDB *pName);
int UserDBLDAPBuild(OLIBBDB *pName);
int UserDBGetLineBuild(OLIBBDB *pDb, const char *szPath, const char *szSeparator);
int UserDBAppPrivBuild(OLIBBDB *pAppPriv);
int UserDbConfSyncTimeSet(ORVAUSERDB *pDb);

/* The modification times of the five sources (passwd, shadow, orvauser.conf,
 * smbpasswd, orvaappprivilege.conf), and their store into the six files. A
 * build takes them before it reads the sources: a source changed while it
 * is read then differs from its stamp and the next check rebuilds. */
#define USER_SOURCE_COUNT 5
struct UserISourceTimes {
    int32_t rgTime[USER_SOURCE_COUNT];
};
int UserISourceTimesGet(UserISourceTimes *pTimes);
int UserISourceTimesStore(ORVAUSERDB *pDb, const UserISourceTimes *pTimes);

/* Stores the names of a domain or LDAP list (the text before each line's
 * last colon; lines without one skipped) in the name file: the number
 * stored, or -1. */
int UserIListBuild(OLIBBDB *pName, FILE *fp);

#endif
