/*
 * Passes 0 for fNoCache, so the answer may come from the cache.
 */
#include "orva/errcheck.h"
#include "groupadmin_internal.h"

extern "C" int ORVAGroupIsAdmin(const char *szUser)
{
    ORVA_CHECK_ARG(((void *)0) != szUser, -1);
    return ORVAGroupIsAdminGroupMember(szUser, 0);
}
