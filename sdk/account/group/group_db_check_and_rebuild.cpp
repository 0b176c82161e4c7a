#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "group_internal.h"

enum CheckResult { kCurrent, kStale, kReplaced, kFailed };

/* Whether the handle's file is still the live file: the mark another
 * process leaves in the old file may be hidden by cached pages, the inode
 * is not. */
static bool IsReplaced(OLIBBDB *pDb, const struct stat &stLive)
{
    struct stat stHeld;
    const int fd = pDb->db->fd(pDb->db);
    return fd >= 0 && fstat(fd, &stHeld) == 0 && (stHeld.st_dev != stLive.st_dev || stHeld.st_ino != stLive.st_ino);
}

static CheckResult CheckFiles(ORVAGROUPDB *pDb)
{
    struct stat rgSt[3];
    for (int i = 0; i < 3; i++) {
        char szPath[4096];
        snprintf(szPath, sizeof(szPath), "%s%s", ORVA_GROUPDB_BASE, g_rgGroupDBFiles[i].szSuffix);
        if (stat(szPath, &rgSt[i]) != 0) {
            ORVA_LOG("stat(%s) failed, so rebuild db. (errno=%s)", szPath, strerror(errno));
            return kStale;
        }
        if (static_cast<long long>(rgSt[i].st_size) < ORVA_GROUPDB_MIN_SIZE) {
            ORVA_LOG("st_size(%s)=%lld, so rebuild db.", szPath, static_cast<long long>(rgSt[i].st_size));
            return kStale;
        }
    }
    // Marks read in the order name, desc, gid.
    static const int rgOrder[3] = {0, 2, 1};
    for (const int i : rgOrder) {
        OLIBBDB *pHeld = pDb->*g_rgGroupDBFiles[i].pSlot;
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

static CheckResult CheckSources(ORVAGROUPDB *pDb)
{
    // The gid file is fed by /etc/group too: a rebuild stopped between its
    // renames must not leave an old one counted current.
    const struct {
        const char *szSource;
        OLIBBDB *pDb;
    } rgPairs[] = {
        {ORVA_GROUP_PATH, pDb->pGRPName},
        {ORVA_GROUP_DESC_PATH, pDb->pGRPDesc},
        {ORVA_GROUP_PATH, pDb->pGRPGID},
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
        const int changed =
            OLIBCBdbIsNeedToRebuild(pair.pDb, static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)));
        if (changed < 0) {
            return kFailed;
        }
        if (changed == 1) {
            return kStale;
        }
    }
    return kCurrent;
}

extern "C" int ORVAGroupDBCheckAndRebuild(ORVAGROUPDB **ppDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != *ppDb, -1);
    ORVAGROUPDB *pDb = *ppDb;
    for (const GroupDBFile &file : g_rgGroupDBFiles) {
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
        if (ORVAGroupDBRebuild() != 0) {
            ORVA_LOG("ORVAGroupDBRebuild failed, orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        // The old files: every other process that holds them reopens. An old
        // file that cannot take the mark (one cut short is a reason to
        // rebuild) does not fail the check: holders also see the new inode.
        for (const GroupDBFile &file : g_rgGroupDBFiles) {
            OLIBBDB *pOld = pDb->*file.pSlot;
            if (OLIBCBdbDeprecatedSet(pOld, 1) != 0 || pOld->db->sync(pOld->db, 0) != 0) {
                ORVA_LOG("mark %s%s deprecated failed. orvaerr=0x%04X", ORVA_GROUPDB_BASE, file.szSuffix,
                         OLIBCErrGet());
            }
        }
    }
    if (ORVAGroupDBOpenFile(ppDb, ORVA_GROUPDB_BASE) < 0) {
        ORVA_LOG("ORVAGroupDBOpenFile() failed, orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 1;
}
