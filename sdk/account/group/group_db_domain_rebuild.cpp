/*
 * Supplies the group callbacks to the shared domain refresh: one compares the name database with a
 * list file, the other rebuilds the database.
 */
#include <syslog.h>

#include "../domain/domain_internal.h"
#include "orva/errcheck.h"
#include "orva/group.h"
#include "orva/wins.h"

namespace {

int GroupListChanged(const char *szList)
{
    // Opening may itself rebuild the database, so the comparison sees the state after that.
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -2;
    }
    const int changed = OLIBCBdbFileIsChanged(pDb->pGRPName, szList, 0);
    ORVAGroupDBClose(pDb);
    return changed;
}

}  // namespace

extern "C" int ORVAGroupDBDomainRebuild(int fForce)
{
    static const orva::domain::RefreshKind kGroups = {1, ORVA_DOMAIN_GROUP_LIST, "group", GroupListChanged,
                                                      ORVAGroupDBRebuild, LOG_ERR};
    return orva::domain::Refresh(fForce, kGroups, ORVA_SRC, __LINE__);
}
