/*
 * Puts the gids of a user into the caller's existing hash, each as decimal text that is both key
 * and value.
 */
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAGroupInfoGidHashGetByUser(const char *szName, OLIBSZHASH **ppshlist)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    ORVA_CHECK_ARG(((void *)0) != ppshlist, -1);
    ORVA_CHECK_ARG(NULL != *ppshlist, -1);
    gid_t *pGids = nullptr;
    int cGids = 0;
    if (GroupIUserGids(szName, &pGids, &cGids, LOG_ERR, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    for (int i = 0; i < cGids; i++) {
        char szGid[16];
        snprintf(szGid, sizeof(szGid), "%u", pGids[i]);
        // A gid that cannot be stored is logged and the rest still go in.
        if (OLIBCSzHashSetValue(ppshlist, szGid, szGid) < 0) {
            ORVA_LOG("OLIBCSzHashSetValue fail, [%s]:[%s]", szGid, szGid);
        }
    }
    free(pGids);
    return 0;
}
