/*
 * Decides for a local account: "admin" passes at once, any other name must be in the member list
 * of GROUP_ADMIN_NAME. Both name comparisons ignore case.
 */
#include "orva/errcheck.h"
#include "orva/group_lookup.h"
#include "orva/unicode.h"
#include "groupadmin_internal.h"

int GroupIsLocalAdmin(const char *szUser)
{
    ORVA_CHECK_ARG(((void *)0) != szUser, -1);
    // Comes before any lookup, so "admin" stays an administrator even when the group cannot be
    // read.
    if (OLIBCUnicodeUTF8StrCaseCmp(szUser, "admin") == 0) {
        return 1;
    }
    uint32_t gid = 0;
    if (ORVAGroupGetGID(GROUP_ADMIN_NAME, &gid) != 0) {
        ORVA_LOG("ORVAGroupGetGID(%s) failed, orvaerr=0x%04X\n", GROUP_ADMIN_NAME, OLIBCErrGet());
        // An unread gid counts as one other than 101.
        return 0;
    }
    // A group of the right name but with another gid gives its members no rights.
    if (gid != GROUP_ADMIN_GID) {
        return 0;
    }
    OLIBSZLIST *pslMembers = OLIBCSzListAlloc(512);
    if (pslMembers == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslMembers); });
    // Unlike the gid lookup above, a failure here is reported as -1 and not as a no.
    if (ORVAGroupListMember(GROUP_ADMIN_NAME, &pslMembers) != 0) {
        ORVA_LOG("ORVAGroupListMember(%s) failed, orvaerr=0x%04X\n", GROUP_ADMIN_NAME, OLIBCErrGet());
        return -1;
    }
    for (int i = 0; i < pslMembers->nItem; i++) {
        const char *szMember = OLIBCSzListGet(pslMembers, i);
        if (szMember != nullptr && OLIBCUnicodeUTF8StrCaseCmp(szMember, szUser) == 0) {
            return 1;
        }
    }
    return 0;
}
