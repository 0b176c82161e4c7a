/*
 * Appends the groups of a user to the caller's list, as names when fNames is 1 and otherwise as
 * decimal gids, which need no group lookup.
 */
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAGroupInfoListGetByUser(const char *szName, OLIBSZLIST **ppList, int fNames)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    ORVA_CHECK_ARG(((void *)0) != ppList, -1);
    ORVA_CHECK_ARG(NULL != *ppList, -1);
    gid_t *pGids = nullptr;
    int cGids = 0;
    if (GroupIUserGids(szName, &pGids, &cGids, LOG_INFO, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    orva::ScopeExit done([&] { free(pGids); });
    for (int i = 0; i < cGids; i++) {
        char szItem[384];
        if (fNames == 1) {
            // A gid that cannot be resolved is skipped, so the list may be shorter than cGids.
            if (ORVAGroupInfoGetgrgid(pGids[i], szItem, sizeof(szItem), nullptr, 0, nullptr) != 1) {
                ORVA_LOG("ORVAGroupInfoGetgrgid %u failed", pGids[i]);
                continue;
            }
        } else {
            snprintf(szItem, sizeof(szItem), "%u", pGids[i]);
        }
        // Ends the call, but items pushed earlier stay in the list.
        if (OLIBCSzListPush(ppList, szItem) < 0) {
            ORVA_LOG("OLIBCSzListPush fail, [%s]", szItem);
            return -1;
        }
    }
    return 0;
}
