/*
 * Adds the names of the LDAP user list to the name database if ldapbinded is yes, and otherwise
 * returns 0 with nothing added.
 */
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
    return UserIListFileBuild(pName, ORVA_LDAP_USER_LIST, ":x:-1:-1:::", 0, OLIB_BDB_KEY_NAME_SIZE,
                              "", "LDAP user", ORVA_SRC, __LINE__);
}
