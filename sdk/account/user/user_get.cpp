#include "orva/errcheck.h"
#include "user_lookup_internal.h"

// A local user from the cache under lock_pw.
static int UserGetFromDB(const char *szName, ORVAUSER **ppUser)
{
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    if (UserIKeyOfName(szName, szKey) < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    if (UserILockRead() != 0) {
        return -1;
    }
    int ret = -1;
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        ret = ORVAUserDBGet(pDb, szKey, ppUser);
        ORVAUserDBClose(pDb);
    }
    if (UserIUnlockRead() != 0 && ret == 0) {
        ORVAUserFree(*ppUser);
        *ppUser = nullptr;
        ret = -1;
    }
    return ret;
}

extern "C" int ORVAUserGet(const char *szUserName, ORVAUSER **ppUser)
{
    ORVA_CHECK_ARG(((void *)0) != szUserName, -1);
    ORVA_CHECK_ARG(NULL != ppUser, -1);
    if (UserINameKind(szUserName) == ORVA_ACCOUNT_KIND_LOCAL) {
        return UserGetFromDB(szUserName, ppUser);
    }
    return UserIGetFromNss(szUserName, 0, ppUser);
}
