#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" ORVAGROUPDB *ORVAGroupDBOpen(void)
{
    ORVAGROUPDB *pDb = nullptr;
    int opened = GroupDBOpenAll(&pDb, ORVA_GROUPDB_BASE);
    if (opened < 0) {
        return nullptr;
    }
    if (opened == 1) {
        ORVAGroupDBClose(pDb);
        pDb = nullptr;
        ORVAGroupDBRebuild();
        opened = GroupDBOpenAll(&pDb, ORVA_GROUPDB_BASE);
        if (opened < 0) {
            return nullptr;
        }
        if (opened == 1) {
            ORVA_LOG("group db is still not ready after rebuild");
            ORVAGroupDBClose(pDb);
            return nullptr;
        }
        return pDb;
    }
    // A handle that could be opened is handed out even when the check fails
    // (a source file missing): the old records are better than none.
    ORVAGroupDBCheckAndRebuild(&pDb);
    return pDb;
}
