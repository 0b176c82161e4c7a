#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" int ORVAGroupDBOpenFile(ORVAGROUPDB **ppDb, const char *szBase)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != szBase, -1);
    ORVAGROUPDB *pNew = nullptr;
    const int opened = GroupDBOpenAll(&pNew, szBase);
    if (opened < 0) {
        return -1;
    }
    if (opened == 1) {
        // The live files are only ever replaced whole by a rebuild: filling
        // a partly renamed set in place would store every record twice.
        if (strcmp(szBase, ORVA_GROUPDB_BASE) == 0) {
            ORVAGroupDBClose(pNew);
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        if (ORVAGroupDBBuild(pNew) != 0) {
            ORVAGroupDBClose(pNew);
            return -1;
        }
        // Closed and opened again, so that the built records are on disk.
        for (const GroupDBFile &file : g_rgGroupDBFiles) {
            OLIBBDB *&pSlot = pNew->*file.pSlot;
            char szPath[4096];
            snprintf(szPath, sizeof(szPath), "%s%s", szBase, file.szSuffix);
            const int closed = OLIBCBdbClose(pSlot);
            pSlot = closed == 0 ? OLIBCBdbOpen(szPath, O_RDWR, file.fDup) : nullptr;
            if (pSlot == nullptr) {
                ORVA_LOG("OLIBCBdbOpen [%s] failed. orvaerr=0x%04X", szPath, OLIBCErrGet());
                ORVAGroupDBClose(pNew);
                return -1;
            }
        }
    }
    ORVAGroupDBClose(*ppDb);
    *ppDb = pNew;
    return opened;
}
