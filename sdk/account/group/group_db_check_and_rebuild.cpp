#include "orva/errcheck.h"
#include "group_internal.h"
#include "../account_internal.h"

extern "C" int ORVAGroupDBCheckAndRebuild(ORVAGROUPDB **ppDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != *ppDb, -1);
    ORVAGROUPDB *pDb = *ppDb;
    for (const GroupDBFile &file : g_rgGroupDBFiles) {
        ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->*file.pSlot, -1);
    }
    AccountIDBFile rgFiles[3];
    for (int i = 0; i < 3; i++) {
        rgFiles[i] = {g_rgGroupDBFiles[i].szSuffix, pDb->*g_rgGroupDBFiles[i].pSlot};
    }
    // Marks read in the order name, desc, gid.
    static const int rgMarkOrder[3] = {0, 2, 1};
    // The gid file is fed by /etc/group too: a rebuild stopped between its
    // renames must not leave an old one counted current.
    const AccountIDBSource rgSources[] = {
        {ORVA_GROUP_PATH, pDb->pGRPName},
        {ORVA_GROUP_DESC_PATH, pDb->pGRPDesc},
        {ORVA_GROUP_PATH, pDb->pGRPGID},
    };
    const AccountIDBSet set = {ORVA_GROUPDB_BASE, ORVA_GROUPDB_MIN_SIZE, rgFiles, 3, rgMarkOrder, rgSources, 3};
    return AccountIDBCheckAndRebuild(
        set, 0,
        [] {
            if (ORVAGroupDBRebuild() != 0) {
                ORVA_LOG("ORVAGroupDBRebuild failed, orvaerr=0x%04X", OLIBCErrGet());
                return -1;
            }
            return 0;
        },
        [ppDb] {
            if (ORVAGroupDBOpenFile(ppDb, ORVA_GROUPDB_BASE) < 0) {
                ORVA_LOG("ORVAGroupDBOpenFile() failed, orvaerr=0x%04X", OLIBCErrGet());
                return -1;
            }
            return 0;
        },
        ORVA_SRC, __LINE__);
}
