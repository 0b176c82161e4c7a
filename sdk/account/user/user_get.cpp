/*
 * Looks up a user by name, choosing the source by the kind of name: local names go to the cache
 * database, all others to NSS. There is no fallback between the two, so a local name missing from
 * the cache is a failure.
 */
#include "orva/errcheck.h"
#include "user_lookup_internal.h"

namespace {

// A local user from the cache under lock_pw.
int UserGetFromDB(const char *szName, ORVAUSER **ppUser)
{
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    if (UserIKeyOfName(szName, szKey) < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    return UserIWithDB(
        ORVA_SRC, __LINE__, [&](ORVAUSERDB *pDb) { return ORVAUserDBGet(pDb, szKey, ppUser); }, ppUser);
}

}  // namespace

extern "C" int ORVAUserGet(const char *szUserName, ORVAUSER **ppUser)
{
    ORVA_CHECK_ARG(((void *)0) != szUserName, -1);
    ORVA_CHECK_ARG(NULL != ppUser, -1);
    if (UserINameKind(szUserName) == ORVA_ACCOUNT_KIND_LOCAL) {
        return UserGetFromDB(szUserName, ppUser);
    }
    return UserIGetFromNss(szUserName, 0, ppUser);
}
