/*
 * Looks up a group name in the name service and hands back the parts the caller asked for; success
 * is 1, not 0.
 */
#include <stdio.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAGroupInfoGetgrnam(const char *szName, uint32_t *pGid, char *szPassword, uint32_t cbPassword,
                                     OLIBSZLIST **ppMembers)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    GroupINssEntry entry;
    if (GroupINssGet(szName, 0, &entry) != 0) {
        return -1;
    }
    if (pGid != nullptr) {
        *pGid = entry.gr.gr_gid;
    }
    if (szPassword != nullptr && cbPassword > 0) {
        snprintf(szPassword, cbPassword, "%s", entry.gr.gr_passwd);
    }
    // Members are appended, so the list must already exist; null skips them.
    if (ppMembers != nullptr && *ppMembers != nullptr) {
        for (char **pp = entry.gr.gr_mem; *pp != nullptr; pp++) {
            OLIBCSzListPush(ppMembers, *pp);
        }
    }
    return 1;
}
