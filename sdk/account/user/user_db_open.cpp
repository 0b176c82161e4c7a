#include "orva/errcheck.h"
#include "user_internal.h"

extern "C" ORVAUSERDB *ORVAUserDBOpen(void)
{
    ORVAUSERDB *pDb = nullptr;
    int opened = UserDBOpenAll(&pDb, ORVA_USERDB_BASE);
    if (opened < 0) {
        return nullptr;
    }
    if (opened == 1) {
        ORVAUserDBClose(pDb);
        pDb = nullptr;
        ORVAUserDBRebuild();
        opened = UserDBOpenAll(&pDb, ORVA_USERDB_BASE);
        if (opened < 0) {
            return nullptr;
        }
        if (opened == 1) {
            ORVA_LOG("user db is still not ready after rebuild");
            ORVAUserDBClose(pDb);
            return nullptr;
        }
        return pDb;
    }
    // A handle that could be opened is handed out even when the check fails
    // (a source file missing): the old records are better than none.
    ORVAUserDBCheckAndRebuild(&pDb);
    return pDb;
}
