#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "user_internal.h"

enum CheckResult { kCurrent, kStale, kReplaced, kFailed };

/* Whether the handle's file is still the live file: a rebuild by another
 * process renames a new file over the path. The mark that process leaves in
 * the old file may be hidden by the pages this handle has cached, the inode
 * is not. */
static bool IsReplaced(OLIBBDB *pDb, const struct stat &stLive)
{
    struct stat stHeld;
    const int fd = pDb->db->fd(pDb->db);
    return fd >= 0 && fstat(fd, &stHeld) == 0 && (stHeld.st_dev != stLive.st_dev || stHeld.st_ino != stLive.st_ino);
}

static CheckResult CheckFiles(ORVAUSERDB *pDb)
{
    // Every file is looked at before any mark is trusted: a set that another
    // process left incomplete is rebuilt rather than reopened.
    struct stat rgSt[6];
    for (int i = 0; i < 6; i++) {
        char szPath[4096];
        snprintf(szPath, sizeof(szPath), "%s%s", ORVA_USERDB_BASE, g_rgUserDBFiles[i].szSuffix);
        if (stat(szPath, &rgSt[i]) != 0) {
            ORVA_LOG("stat(%s) failed, so rebuild db. (errno=%s)", szPath, strerror(errno));
            return kStale;
        }
        if (static_cast<long long>(rgSt[i].st_size) < ORVA_USERDB_MIN_SIZE) {
            ORVA_LOG("st_size(%s)=%lld, so rebuild db.", szPath, static_cast<long long>(rgSt[i].st_size));
            return kStale;
        }
    }
    for (int i = 0; i < 6; i++) {
        OLIBBDB *pHeld = pDb->*g_rgUserDBFiles[i].pSlot;
        if (IsReplaced(pHeld, rgSt[i])) {
            return kReplaced;
        }
        const int deprecated = OLIBCBdbDeprecatedGet(pHeld);
        if (deprecated < 0) {
            return kFailed;
        }
        if (deprecated == 1) {
            return kReplaced;
        }
    }
    return kCurrent;
}

static CheckResult CheckSources(ORVAUSERDB *pDb)
{
    // The uid file is fed by /etc/passwd too: a rebuild stopped between its
    // renames must not leave an old one counted current.
    const struct {
        const char *szSource;
        OLIBBDB *ORVAUSERDB::*pSlot;
    } rgPairs[] = {
        {USER_PASSWD_PATH, &ORVAUSERDB::pPWDName},
        {USER_ORVAUSER_PATH, &ORVAUSERDB::pPWDOrvaser},
        {USER_SHADOW_PATH, &ORVAUSERDB::pPWDShadow},
        {USER_APPPRIV_PATH, &ORVAUSERDB::pAppPrivilege},
        {USER_PASSWD_PATH, &ORVAUSERDB::pPWDUID},
    };
    for (const auto &pair : rgPairs) {
        struct stat st;
        if (stat(pair.szSource, &st) != 0) {
            switch (errno) {
            case EACCES:
                ORVA_ERR_SET(ORVA_ERR_PERMISSION);
                break;
            case ENOMEM:
                ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
                break;
            case ENOENT:
                ORVA_ERR_SET(ORVA_ERR_NO_SOURCE);
                break;
            default:
                ORVA_ERR_SET(ORVA_ERR_STAT);
                break;
            }
            return kFailed;
        }
        // Sync times are the 32-bit modification times.
        const int changed = OLIBCBdbIsNeedToRebuild(pDb->*pair.pSlot,
                                                    static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)));
        if (changed < 0) {
            return kFailed;
        }
        if (changed == 1) {
            return kStale;
        }
    }
    return kCurrent;
}

extern "C" int ORVAUserDBCheckAndRebuild(ORVAUSERDB **ppDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != *ppDb, -1);
    ORVAUSERDB *pDb = *ppDb;
    for (const UserDBFile &file : g_rgUserDBFiles) {
        ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->*file.pSlot, -1);
    }
    CheckResult result = CheckFiles(pDb);
    if (result == kCurrent) {
        result = CheckSources(pDb);
    }
    if (result == kFailed) {
        return -1;
    }
    if (result == kCurrent) {
        return 0;
    }
    if (result == kStale) {
        if (ORVAUserDBRebuild() != 0) {
            ORVA_LOG("ORVAUserDBRebuild failed, orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        // The old files: every other process that holds them reopens. Synced
        // at once, so that a holder's fresh read finds the mark. An old file
        // that cannot take it (one cut short is a reason to rebuild) does not
        // fail the check: the live set is new already, and holders also
        // see the replaced inode.
        for (const UserDBFile &file : g_rgUserDBFiles) {
            OLIBBDB *pOld = pDb->*file.pSlot;
            if (OLIBCBdbDeprecatedSet(pOld, 1) != 0 || pOld->db->sync(pOld->db, 0) != 0) {
                ORVA_LOG("mark %s%s deprecated failed. orvaerr=0x%04X", ORVA_USERDB_BASE, file.szSuffix,
                         OLIBCErrGet());
            }
        }
    }
    if (ORVAUserDBOpenFile(ppDb, ORVA_USERDB_BASE) < 0) {
        ORVA_LOG("ORVAUserDBOpenFile() Error, OLIBError=(0x%04X)", OLIBCErrGet());
        return -1;
    }
    return 1;
}
