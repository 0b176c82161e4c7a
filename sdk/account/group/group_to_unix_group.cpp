/*
 * Presents an ORVAGROUP as a struct group by sharing its pointers, so the entry must not outlive
 * the group.
 */
#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" int ORVAGroupToUnixGroup(ORVAGROUP *pGroup, struct group *pEntry)
{
    ORVA_CHECK_ARG(((void *)0) != pGroup && ((void *)0) != pEntry, -1);
    pEntry->gr_name = pGroup->szName;
    pEntry->gr_passwd = const_cast<char *>("x");
    pEntry->gr_gid = pGroup->gid;
    pEntry->gr_mem = pGroup->rgszMembers;
    return 0;
}
