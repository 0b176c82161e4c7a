/*
 * Adds the groups of the domain list file to the name database. It does so only when the query
 * succeeds and reports both joined and Samba running; otherwise it returns 0 with nothing added,
 * so the whole build goes on.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/wins.h"
#include "group_internal.h"

int GroupDBDomainBuild(OLIBBDB *pName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pName, -1);
    char szDomain[64];
    int fJoined = 0;
    int fRunSamba = 0;
    if (WINIQuery1(szDomain, sizeof(szDomain), &fJoined, &fRunSamba) != 0 || fRunSamba == 0 || fJoined == 0) {
        return 0;
    }
    return UserIListFileBuild(pName, ORVA_DOMAIN_GROUP_LIST, ":x:-1:", ORVA_ACCOUNT_KIND_DOMAIN, GROUP_KEY_LIST_SIZE,
                              "errno=", "domain group", ORVA_SRC, __LINE__);
}
