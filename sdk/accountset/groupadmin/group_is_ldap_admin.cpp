#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/group_lookup.h"
#include "orva/ldap.h"
#include "groupadmin_internal.h"

int GroupIsLDAPAdmin(const char *szUser)
{
    ORVA_CHECK_ARG(((void *)0) != szUser, -1);
    char szSuffix[1024];
    if (ORVALDAPLoginSuffixGet(szSuffix, sizeof(szSuffix)) != 0) {
        return -1;
    }
    OLIBSZLIST *pslGids = OLIBCSzListAlloc(1024);
    if (pslGids == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslGids); });
    if (ORVAGroupInfoListGetByUser(szUser, &pslGids, 0) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return -1;
    }
    char szGroup[1040];
    snprintf(szGroup, sizeof(szGroup), "administrators@%s", szSuffix);
    uint32_t gid = 0;
    // A group whose gid cannot be read is a plain no, which GroupAdminCheckAndCache stores; a
    // failed lookup of the user's groups is -1.
    if (ORVAGroupGetGID(szGroup, &gid) != 0) {
        return 0;
    }
    char szGid[16];
    snprintf(szGid, sizeof(szGid), "%u", gid);
    return OLIBCSzListFind(pslGids, szGid) >= 0 ? 1 : 0;
}
