#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/wins.h"
#include "user_internal.h"

int UserDBLDAPBuild(OLIBBDB *pName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pName, -1);
    if (OLIBCFileCheckKeyValue(USER_ORVAINFO_PATH, "ldapbinded", "yes", 0) != 1) {
        return 0;
    }
    FILE *fp = fopen(ORVA_LDAP_USER_LIST, "re");
    if (fp == nullptr) {
        ORVA_LOG("fopen(%s) failed. %m", ORVA_LDAP_USER_LIST);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    const int nStored = UserIListBuild(pName, fp);
    fclose(fp);
    if (nStored < 0) {
        return -1;
    }
    if (nStored == 0) {
        ORVA_LOG("LDAP user build nothing");
    }
    OLIBCBdbFileSyncTimeSet(pName, ORVA_LDAP_USER_LIST);
    return 0;
}
