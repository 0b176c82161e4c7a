/*
 * Looks up a gid in the name service and copies out the parts the caller gave room for; success is
 * 1, not 0.
 */
#include <stdio.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAGroupInfoGetgrgid(uint32_t gid, char *szName, uint32_t cbName, char *szPassword,
                                     uint32_t cbPassword, OLIBSZLIST **ppMembers)
{
    GroupINssEntry entry;
    if (GroupINssGet(nullptr, gid, &entry) != 0) {
        return -1;
    }
    if (szName != nullptr && cbName > 0) {
        // A name longer than cbName - 1 bytes is cut without an error.
        snprintf(szName, cbName, "%s", entry.gr.gr_name);
    }
    if (szPassword != nullptr && cbPassword > 0) {
        snprintf(szPassword, cbPassword, "%s", entry.gr.gr_passwd);
    }
    if (ppMembers != nullptr && *ppMembers != nullptr) {
        for (char **pp = entry.gr.gr_mem; *pp != nullptr; pp++) {
            OLIBCSzListPush(ppMembers, *pp);
        }
    }
    return 1;
}
