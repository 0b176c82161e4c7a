/*
 * Picks the domain or the LDAP check by the separator in the name; the backslash is tested first,
 * so "CORP\a@b" is a domain name.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "groupadmin_internal.h"

int GroupAdminCheckAndCache(const char *szUser)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szUser, -1);
    int answer = -1;
    if (strchr(szUser, '\\') != nullptr) {
        answer = GroupIsDomainAdmin(szUser);
    } else if (strchr(szUser, '@') != nullptr) {
        answer = GroupIsLDAPAdmin(szUser);
    } else {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A failed check is not remembered: the setter drops answers other than 0 and 1.
    GroupAdminCacheSet(szUser, answer);
    return answer;
}
