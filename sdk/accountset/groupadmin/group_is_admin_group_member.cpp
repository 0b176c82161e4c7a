/*
 * Sends plain names to the local check, and names with a backslash or "@" to the cache and then
 * the full check. Setting fNoCache to 1 skips only the cache read; the fresh answer is still
 * stored.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "groupadmin_internal.h"

extern "C" int ORVAGroupIsAdminGroupMember(const char *szUser, int fNoCache)
{
    ORVA_CHECK_ARG(((void *)0) != szUser, -1);
    if (strchr(szUser, '\\') == nullptr && strchr(szUser, '@') == nullptr) {
        return GroupIsLocalAdmin(szUser);
    }
    if (fNoCache != 1) {
        const int cached = GroupAdminCacheGet(szUser);
        if (cached == 0 || cached == 1) {
            return cached;
        }
    }
    return GroupAdminCheckAndCache(szUser);
}
