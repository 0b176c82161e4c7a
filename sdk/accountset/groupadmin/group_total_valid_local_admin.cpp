/*
 * Counts the members of the administrators group whose accounts have not expired. Counting starts
 * only once the group's gid is confirmed. Each failure on the way returns 0, so the result alone
 * does not tell "nobody" from "could not find out".
 */
#include "orva/errcheck.h"
#include "orva/group_lookup.h"
#include "orva/user.h"
#include "groupadmin_internal.h"

extern "C" int ORVAGroupTotalValidLocalAdmin(void)
{
    uint32_t gid = 0;
    if (ORVAGroupGetGID(GROUP_ADMIN_NAME, &gid) != 0) {
        return 0;
    }
    if (gid != GROUP_ADMIN_GID) {
        ORVA_ERR_SET(ORVA_ERR_SYSTEM_GROUP);
        return 0;
    }
    OLIBSZLIST *pslMembers = OLIBCSzListAlloc(512);
    if (pslMembers == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return 0;
    }
    // Captured by reference: the listing below gets the pointer's address and may replace it.
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslMembers); });
    if (ORVAGroupListMember(GROUP_ADMIN_NAME, &pslMembers) != 0) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i < pslMembers->nItem; i++) {
        const char *szMember = OLIBCSzListGet(pslMembers, i);
        if (szMember == nullptr || szMember[0] == '\0') {
            continue;
        }
        ORVAUSER *pUser = nullptr;
        // A member that cannot be read ends the count with 0, so a partial count is not returned.
        if (ORVAUserGet(szMember, &pUser) != 0) {
            ORVAUserFree(pUser);
            return 0;
        }
        if (ORVAUserCheckExpired(pUser->expireDay) != 1) {
            count++;
        }
        ORVAUserFree(pUser);
    }
    return count;
}
