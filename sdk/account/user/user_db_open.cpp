#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

ORVAUSERDB *Open(bool fCurrent)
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
    // (a source file missing): the old records are better than none. Not to
    // a writer when the sources changed and no rebuild took them in: what it
    // stores and dumps would put the old records back over the files.
    if (ORVAUserDBCheckAndRebuild(&pDb) < 0 && fCurrent && OLIBCErrGet() != ORVA_ERR_NO_SOURCE) {
        ORVAUserDBClose(pDb);
        return nullptr;
    }
    return pDb;
}

}  // namespace

extern "C" ORVAUSERDB *ORVAUserDBOpen(void)
{
    return Open(false);
}

ORVAUSERDB *UserIDBOpenCurrent(void)
{
    return Open(true);
}
