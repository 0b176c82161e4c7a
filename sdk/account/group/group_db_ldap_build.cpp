/*
 * Adds the groups of the LDAP list file to the name database if the configuration has "ldapbinded"
 * set to "yes"; otherwise returns 0 and adds nothing.
 */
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
    return UserIListFileBuild(pName, ORVA_LDAP_GROUP_LIST, ":x:-1:", ORVA_ACCOUNT_KIND_LDAP, GROUP_KEY_LIST_SIZE,
                              "errno=", "ldap group", ORVA_SRC, __LINE__);
}
