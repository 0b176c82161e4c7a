#include "group_lookup_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAGroupGetGID(const char *szGroupName, uint32_t *pGid)
{
    ORVA_CHECK_ARG(((void *)0) != szGroupName, -1);
    ORVA_CHECK_ARG(NULL != pGid, -1);
    ORVAGROUP *pGroup = nullptr;
    if (ORVAGroupGet(szGroupName, &pGroup) != 0) {
        ORVAGroupFree(pGroup);
        return -1;
    }
    *pGid = pGroup->gid;
    ORVAGroupFree(pGroup);
    // A group without a gid: the value stored must not be taken as one.
    return *pGid == UINT32_MAX ? -1 : 0;
}
