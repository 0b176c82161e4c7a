#include <sys/stat.h>

#include "orva/errcheck.h"
#include "group_internal.h"
#include "../account_internal.h"

enum CheckResult { kCurrent, kStale, kReplaced, kFailed };

static CheckResult CheckFiles(ORVAGROUPDB *pDb)
{
    struct stat rgSt[3];
    for (int i = 0; i < 3; i++) {
        if (AccountIDBFileStat(ORVA_GROUPDB_BASE, g_rgGroupDBFiles[i].szSuffix, ORVA_GROUPDB_MIN_SIZE, &rgSt[i],
                               ORVA_SRC, __LINE__) != 0) {
            return kStale;
        }
    }
    // Marks read in the order name, desc, gid.
    static const int rgOrder[3] = {0, 2, 1};
    for (const int i : rgOrder) {
        const int held = AccountIDBHeldCheck(pDb->*g_rgGroupDBFiles[i].pSlot, &rgSt[i]);
        if (held != 0) {
            return held < 0 ? kFailed : kReplaced;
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
        const int changed = AccountISourceCheck(pair.szSource, pair.pDb, ORVA_SRC, __LINE__);
        if (changed != 0) {
            return changed < 0 ? kFailed : kStale;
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
            AccountIDBMarkOld(pDb->*file.pSlot, ORVA_GROUPDB_BASE, file.szSuffix, ORVA_SRC, __LINE__);
        }
    }
    if (ORVAGroupDBOpenFile(ppDb, ORVA_GROUPDB_BASE) < 0) {
        ORVA_LOG("ORVAGroupDBOpenFile() failed, orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 1;
}
