/*
 * Derives the expiry day and the cannot-change flag from the shadow entry; a user without one
 * keeps the defaults and still gives 0.
 */
#include <errno.h>
#include <shadow.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

int UserINssShadowFill(const char *szName, const UserINssOut *pOut)
{
    *pOut->pCannotChange = 0;
    *pOut->pExpireDay = 100000;
    char rgBuf[4096];
    struct spwd sp;
    struct spwd *pSp = nullptr;
    const int err = getspnam_r(szName, &sp, rgBuf, sizeof(rgBuf), &pSp);
    int ret = 0;
    if (err != 0) {
        errno = err;
        ORVA_LOG("getspnam_r [%s] failed. %m", szName);
        ORVA_ERR_SET(ORVA_ERR_NOT_DONE);
        ret = -1;
    } else if (pSp != nullptr) {
        *pOut->pExpireDay = static_cast<int32_t>(sp.sp_expire);
        // Shadow dates count days since 1970. Last changed on day 20000 with a minimum of 7, day
        // 20006 gives 1 and day 20007 gives 0.
        const long day = static_cast<long>(time(nullptr) / 86400);
        *pOut->pCannotChange = day - sp.sp_lstchg < sp.sp_min ? 1 : 0;
    }
    // The buffer can hold the password hash.
    explicit_bzero(rgBuf, sizeof(rgBuf));
    return ret;
}
