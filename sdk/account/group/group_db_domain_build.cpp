#include <errno.h>
#include <stdio.h>
#include <string.h>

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
    FILE *fp = fopen(ORVA_DOMAIN_GROUP_LIST, "re");
    if (fp == nullptr) {
        ORVA_LOG("fopen(%s) failed. errno=%s", ORVA_DOMAIN_GROUP_LIST, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    const int nStored =
        UserIListBuildAs(pName, fp, ":x:-1:", ORVA_ACCOUNT_KIND_DOMAIN, GROUP_KEY_LIST_SIZE);
    fclose(fp);
    if (nStored < 0) {
        return -1;
    }
    if (nStored == 0) {
        ORVA_LOG("domain group build nothing");
    }
    OLIBCBdbFileSyncTimeSet(pName, ORVA_DOMAIN_GROUP_LIST);
    return 0;
}
