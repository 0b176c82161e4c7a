#include <sys/stat.h>

#include "orva/errcheck.h"
#include "user_internal.h"
#include "../account_internal.h"

enum CheckResult { kCurrent, kStale, kReplaced, kFailed };

static CheckResult CheckFiles(ORVAUSERDB *pDb)
{
    // Every file is looked at before any mark is trusted: a set that another
    // process left incomplete is rebuilt rather than reopened.
    struct stat rgSt[6];
    for (int i = 0; i < 6; i++) {
        if (AccountIDBFileStat(ORVA_USERDB_BASE, g_rgUserDBFiles[i].szSuffix, ORVA_USERDB_MIN_SIZE, &rgSt[i],
                               ORVA_SRC, __LINE__) != 0) {
            return kStale;
        }
    }
    for (int i = 0; i < 6; i++) {
        const int held = AccountIDBHeldCheck(pDb->*g_rgUserDBFiles[i].pSlot, &rgSt[i]);
        if (held != 0) {
            return held < 0 ? kFailed : kReplaced;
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
        const int changed = AccountISourceCheck(pair.szSource, pDb->*pair.pSlot, ORVA_SRC, __LINE__);
        if (changed != 0) {
            return changed < 0 ? kFailed : kStale;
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
    const int fDeadSet = UserIDeadSetLock();
    CheckResult result = fDeadSet ? kStale : CheckFiles(pDb);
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
        const int rebuilt = ORVAUserDBRebuild();
        if (fDeadSet) {
            UserIDeadSetUnlock(rebuilt == 0);
        }
        if (rebuilt != 0) {
            ORVA_LOG("ORVAUserDBRebuild failed, orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        // The old files: every other process that holds them reopens. An old
        // file that cannot take the mark (one cut short is a reason to
        // rebuild) does not fail the check: the live set is new already, and
        // holders also see the replaced inode.
        for (const UserDBFile &file : g_rgUserDBFiles) {
            AccountIDBMarkOld(pDb->*file.pSlot, ORVA_USERDB_BASE, file.szSuffix, ORVA_SRC, __LINE__);
        }
    }
    if (ORVAUserDBOpenFile(ppDb, ORVA_USERDB_BASE) < 0) {
        ORVA_LOG("ORVAUserDBOpenFile() Error, OLIBError=(0x%04X)", OLIBCErrGet());
        return -1;
    }
    return 1;
}
