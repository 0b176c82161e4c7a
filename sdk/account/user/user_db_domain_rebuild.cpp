/*
 * Refreshes the domain users through the shared Refresh, giving it the list's path, a test for a
 * changed list and the function that rebuilds the user database.
 */
#include <syslog.h>

#include "../domain/domain_internal.h"
#include "orva/errcheck.h"
#include "orva/wins.h"
#include "user_internal.h"

namespace {

int UserListChanged(const char *szList)
{
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -2;
    }
    // The database is closed before the result goes back, so this test holds no handle when a
    // rebuild follows.
    const int changed = OLIBCBdbFileIsChanged(pDb->pPWDName, szList, 0);
    ORVAUserDBClose(pDb);
    return changed;
}

}  // namespace

extern "C" int ORVAUserDBDomainRebuild(int fForce)
{
    static const orva::domain::RefreshKind kUsers = {0, ORVA_DOMAIN_USER_LIST, "user", UserListChanged,
                                                     ORVAUserDBRebuild, LOG_INFO};
    return orva::domain::Refresh(fForce, kUsers, ORVA_SRC, __LINE__);
}
