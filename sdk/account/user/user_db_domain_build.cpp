/*
 * Adds the domain's users to the name file from the domain user list. An appliance that has not
 * joined, does not run Samba or cannot be queried adds nothing and still returns 0.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/wins.h"
#include "user_internal.h"

int UserDBDomainBuild(OLIBBDB *pName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pName, -1);
    char szDomain[64];
    int fJoined = 0;
    int fRunSamba = 0;
    if (WINIQuery1(szDomain, sizeof(szDomain), &fJoined, &fRunSamba) != 0 || fRunSamba == 0 || fJoined == 0) {
        return 0;
    }
    return UserIListFileBuild(pName, ORVA_DOMAIN_USER_LIST, ":x:-1:-1:::", 0, OLIB_BDB_KEY_NAME_SIZE,
                              "errno=", "domain user", ORVA_SRC, __LINE__);
}
