#include "orva/user.h"
#include "user_lookup_internal.h"

// The walk behind kind bit 4 reads the share database, a library above this
// one: that library hands it in when a program links it.
static ORVAUSERDOMAINUSEDFN s_pfnDomainUsedWalk = nullptr;

extern "C" void ORVAUserDomainUsedWalkSet(ORVAUSERDOMAINUSEDFN pfnWalk)
{
    s_pfnDomainUsedWalk = pfnWalk;
}

ORVAUSERDOMAINUSEDFN UserIDomainUsedWalk(void)
{
    return s_pfnDomainUsedWalk;
}
