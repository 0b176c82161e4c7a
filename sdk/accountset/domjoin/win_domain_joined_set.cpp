/*
 * Stores the domainjoined flag first; a failed admin group update then returns -1 with the flag
 * already written.
 */
#include "orva/conf.h"
#include "orva/domain.h"
#include "orva/domain_join.h"
#include "orva/group_set.h"

extern "C" int ORVAWinDomainJoinedSet(int fJoined)
{
    if (OLIBCINFOSetKeyValue("domainjoined", fJoined != 0 ? "yes" : "no") != 0) {
        return -1;
    }
    if (fJoined != 0 && ORVAGroupAddDomainAdminGroup() != 0) {
        return -1;
    }
    return 0;
}
