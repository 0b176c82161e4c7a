/*
 * Checks the open user database against its files and source texts, and has it rebuilt and
 * reopened when needed. The function describes the set in tables and supplies the two steps as
 * callbacks, which AccountIDBCheckAndRebuild runs. The reopening works on ppDb itself, so the
 * caller must read *ppDb again afterwards.
 */
#include "orva/errcheck.h"
#include "user_internal.h"
#include "../account_internal.h"

extern "C" int ORVAUserDBCheckAndRebuild(ORVAUSERDB **ppDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != *ppDb, -1);
    ORVAUSERDB *pDb = *ppDb;
    for (const UserDBFile &file : g_rgUserDBFiles) {
        ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->*file.pSlot, -1);
    }
    AccountIDBFile rgFiles[6];
    // rgFiles, this loop and the count in set all rely on g_rgUserDBFiles having six entries.
    for (int i = 0; i < 6; i++) {
        rgFiles[i] = {g_rgUserDBFiles[i].szSuffix, pDb->*g_rgUserDBFiles[i].pSlot};
    }
    // The uid file is fed by /etc/passwd too: a rebuild stopped between its
    // renames must not leave an old one counted current.
    const AccountIDBSource rgSources[] = {
        {USER_PASSWD_PATH, pDb->pPWDName},
        {USER_ORVAUSER_PATH, pDb->pPWDOrvaser},
        {USER_SHADOW_PATH, pDb->pPWDShadow},
        {USER_APPPRIV_PATH, pDb->pAppPrivilege},
        {USER_PASSWD_PATH, pDb->pPWDUID},
    };
    const AccountIDBSet set = {ORVA_USERDB_BASE, ORVA_USERDB_MIN_SIZE, rgFiles, 6, nullptr, rgSources, 5};
    const int fDeadSet = UserIDeadSetLock();
    return AccountIDBCheckAndRebuild(
        set, fDeadSet,
        [fDeadSet] {
            // The lock's release is told whether the rebuild worked, and comes before the result
            // is tested, so a failed rebuild gives it up too.
            const int rebuilt = ORVAUserDBRebuild();
            if (fDeadSet) {
                UserIDeadSetUnlock(rebuilt == 0);
            }
            if (rebuilt != 0) {
                ORVA_LOG("ORVAUserDBRebuild failed, orvaerr=0x%04X", OLIBCErrGet());
                return -1;
            }
            return 0;
        },
        [ppDb] {
            if (ORVAUserDBOpenFile(ppDb, ORVA_USERDB_BASE) < 0) {
                ORVA_LOG("ORVAUserDBOpenFile() Error, OLIBError=(0x%04X)", OLIBCErrGet());
                return -1;
            }
            return 0;
        },
        ORVA_SRC, __LINE__);
}
