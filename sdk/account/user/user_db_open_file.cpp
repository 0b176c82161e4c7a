#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "user_internal.h"

extern "C" int ORVAUserDBOpenFile(ORVAUSERDB **ppDb, const char *szBase)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != szBase, -1);
    ORVAUSERDB *pNew = nullptr;
    const int opened = UserDBOpenAll(&pNew, szBase);
    if (opened < 0) {
        return -1;
    }
    if (opened == 1) {
        // The live files are only ever replaced whole by a rebuild: a missing
        // one is not filled in place.
        if (strcmp(szBase, ORVA_USERDB_BASE) == 0) {
            ORVAUserDBClose(pNew);
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        if (UserDBBuild(pNew) != 0) {
            ORVAUserDBClose(pNew);
            return -1;
        }
        // Closed and opened again, so that the built records are on disk.
        for (const UserDBFile &file : g_rgUserDBFiles) {
            OLIBBDB *&pSlot = pNew->*file.pSlot;
            char szPath[4096];
            snprintf(szPath, sizeof(szPath), "%s%s", szBase, file.szSuffix);
            const int closed = OLIBCBdbClose(pSlot);
            pSlot = closed == 0 ? OLIBCBdbOpenMode(szPath, O_RDWR, file.fDup, file.mode) : nullptr;
            if (pSlot == nullptr) {
                ORVA_LOG("OLIBCBdbOpen [%s] failed. orvaerr=0x%04X", szPath, OLIBCErrGet());
                ORVAUserDBClose(pNew);
                return -1;
            }
        }
    }
    ORVAUserDBClose(*ppDb);
    *ppDb = pNew;
    return opened;
}
