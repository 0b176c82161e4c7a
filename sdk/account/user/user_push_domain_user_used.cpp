#include "orva/errcheck.h"
#include "user_lookup_internal.h"

// The domain users named in the shared folders' write lists. This build
// has no share database yet: an appliance without shared folders names
// none.
extern "C" int ORVAUserPushDomainUserUsed(OLIBSZLIST **ppList)
{
    ORVA_CHECK_ARG(NULL != ppList && NULL != *ppList, -1);
    return 0;
}
