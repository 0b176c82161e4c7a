#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "group_internal.h"

int GroupDBLDAPBuild(OLIBBDB *pName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pName, -1);
    if (OLIBCFileCheckKeyValue(USER_ORVAINFO_PATH, "ldapbinded", "yes", 0) != 1) {
        return 0;
    }
    FILE *fp = fopen(ORVA_LDAP_GROUP_LIST, "re");
    if (fp == nullptr) {
        ORVA_LOG("fopen(%s) failed. errno=%m", ORVA_LDAP_GROUP_LIST);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    const int nStored = UserIListBuildAs(pName, fp, ":x:-1:", ORVA_ACCOUNT_KIND_LDAP, GROUP_KEY_LIST_SIZE);
    fclose(fp);
    if (nStored < 0) {
        return -1;
    }
    if (nStored == 0) {
        ORVA_LOG("ldap group build nothing");
    }
    OLIBCBdbFileSyncTimeSet(pName, ORVA_LDAP_GROUP_LIST);
    return 0;
}
