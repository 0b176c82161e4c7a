/*
 * Tells whether a domain user is an administrator, either named directly in "admin users" or
 * through a group named there. The direct match and an empty group list both spare the group
 * lookup. Failures give -1 rather than 0, so they are not mistaken for a refusal.
 */
#include <strings.h>

#include "orva/errcheck.h"
#include "orva/group_lookup.h"
#include "groupadmin_internal.h"

int GroupIsDomainAdmin(const char *szUser)
{
    ORVA_CHECK_ARG(((void *)0) != szUser, -1);
    OLIBSZLIST *pslGroups = OLIBCSzListAlloc(512);
    OLIBSZLIST *pslUsers = OLIBCSzListAlloc(512);
    OLIBSZLIST *pslUserGroups = OLIBCSzListAlloc(512);
    orva::ScopeExit done([&] {
        OLIBCSzListFree(pslGroups);
        OLIBCSzListFree(pslUsers);
        OLIBCSzListFree(pslUserGroups);
    });
    if (pslGroups == nullptr || pslUsers == nullptr || pslUserGroups == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (ORVAGroupDomainAdminListGet(&pslGroups, &pslUsers) != 0) {
        return -1;
    }
    if (OLIBCSzListCaseFind(pslUsers, szUser) >= 0) {
        return 1;
    }
    if (pslGroups->nItem == 0) {
        return 0;
    }
    // Called with 1, the result is compared as group names; GroupIsLDAPAdmin passes 0 and compares
    // gids.
    if (ORVAGroupInfoListGetByUser(szUser, &pslUserGroups, 1) != 0) {
        return -1;
    }
    for (int i = 0; i < pslUserGroups->nItem; i++) {
        const char *szGroup = OLIBCSzListGet(pslUserGroups, i);
        for (int j = 0; szGroup != nullptr && j < pslGroups->nItem; j++) {
            const char *szAdmin = OLIBCSzListGet(pslGroups, j);
            // Case is ignored, so "corp\domain admins" matches "CORP\Domain Admins".
            if (szAdmin != nullptr && strcasecmp(szGroup, szAdmin) == 0) {
                return 1;
            }
        }
    }
    return 0;
}
