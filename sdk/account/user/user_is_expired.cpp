/*
 * Fetches the whole user record just to test its expiry day; -1 means the lookup failed.
 */
#include "user_lookup_internal.h"

extern "C" int ORVAUserIsExpired(const char *szUserName)
{
    ORVAUSER *pUser = nullptr;
    if (ORVAUserGet(szUserName, &pUser) != 0) {
        return -1;
    }
    const int fExpired = ORVAUserCheckExpired(pUser->expireDay);
    ORVAUserFree(pUser);
    return fExpired;
}
