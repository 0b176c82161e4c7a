/*
 * Gets a user's uid, gid or both through ORVAUserGet; either pointer may be null, but not both.
 */
#include "orva/errcheck.h"
#include "user_lookup_internal.h"

extern "C" int ORVAUserGetUGID(const char *szUserName, uint32_t *pUid, uint32_t *pGid)
{
    ORVA_CHECK_ARG(NULL != pUid || NULL != pGid, -1);
    ORVAUSER *pUser = nullptr;
    if (ORVAUserGet(szUserName, &pUser) != 0) {
        return -1;
    }
    // An id of UINT32_MAX counts as unset: then neither output is written.
    const bool fIds = pUser->uid != UINT32_MAX && pUser->gid != UINT32_MAX;
    if (fIds) {
        if (pUid != nullptr) {
            *pUid = pUser->uid;
        }
        if (pGid != nullptr) {
            *pGid = pUser->gid;
        }
    }
    ORVAUserFree(pUser);
    return fIds ? 0 : -1;
}
