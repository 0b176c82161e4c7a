/*
 * Appends the member names of a group to the caller's list. For "users" they come from enumerating
 * the local users; for another group its stored members are filtered down to the valid ones,
 * joined with commas and split again.
 */
#include <stdlib.h>
#include <strings.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"
#include "orva/string.h"

extern "C" int ORVAGroupListMember(const char *szGroupName, OLIBSZLIST **ppList)
{
    ORVA_CHECK_ARG(((void *)0) != szGroupName && ((void *)0) != ppList, -1);
    OLIBSZLIST *pNames = OLIBCSzListAlloc(512);
    if (pNames == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    ORVAGROUP *pGroup = nullptr;
    char *szValid = nullptr;
    size_t cbValid = 0;
    // Captures by reference, because the calls below set or replace these pointers.
    orva::ScopeExit done([&] {
        OLIBCSzListFree(pNames);
        ORVAGroupFree(pGroup);
        free(szValid);
    });
    if (strcasecmp(szGroupName, "users") == 0) {
        // Every local user belongs to "users", whatever the file lists.
        if (ORVAUserEnum(&pNames, ORVA_ACCOUNT_KIND_LOCAL) < 0) {
            return -1;
        }
    } else {
        if (ORVAGroupGet(szGroupName, &pGroup) != 0 ||
            ORVAUserGetValidUserList(const_cast<const char **>(pGroup->rgszMembers), &szValid, &cbValid) != 0 ||
            OLIBCStrSep(szValid, ",", &pNames) < 0) {
            return -1;
        }
    }
    for (int i = 0; i < pNames->nItem; i++) {
        const char *szName = OLIBCSzListGet(pNames, i);
        // With no valid member szValid is "", and an empty token must not be listed.
        if (szName != nullptr && szName[0] != '\0') {
            OLIBCSzListPush(ppList, szName);
        }
    }
    return 0;
}
