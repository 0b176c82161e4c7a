/*
 * Looks up a user by uid, first in the cache database and then through NSS. The uid database gives
 * only a name key, which a second read turns into the full record.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

namespace {

// The first user stored under the uid, from the cache under lock_pw.
int UserGetByUidFromDB(uint32_t uid, ORVAUSER **ppUser)
{
    const auto get = [&](ORVAUSERDB *pDb) {
        int ret = -1;
        char szUidKey[USER_UID_KEY_SIZE + 8];
        // Keys are zero-padded to 16 digits: uid 1024 is "0000000000001024".
        snprintf(szUidKey, sizeof(szUidKey), "%016u", uid);
        void *pValue = nullptr;
        size_t cbValue = 0;
        if (OLIBCBdbGet(pDb->pPWDUID, szUidKey, USER_UID_KEY_SIZE, &pValue, &cbValue) != 0) {
            ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        } else {
            char *szKey = UserIValueText(pValue, cbValue);
            if (szKey != nullptr && UserINameKind(szKey) == ORVA_ACCOUNT_KIND_LOCAL) {
                ret = ORVAUserDBGet(pDb, szKey, ppUser);
            }
            free(szKey);
        }
        OLIBCBdbFree(pValue);
        return ret;
    };
    return UserIWithDB(ORVA_SRC, __LINE__, get, ppUser);
}

}  // namespace

extern "C" int ORVAUserGetByUid(uint32_t uid, ORVAUSER **ppUser)
{
    ORVA_CHECK_ARG(((void *)0) != ppUser, -1);
    // Any cache failure leads on to NSS, not just an unknown uid, so the caller sees the error of
    // the NSS lookup.
    if (UserGetByUidFromDB(uid, ppUser) == 0) {
        return 0;
    }
    return UserIGetFromNss(nullptr, uid, ppUser);
}
