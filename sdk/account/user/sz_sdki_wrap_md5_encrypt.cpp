#include <crypt.h>
#include <time.h>

#include "orva/errcheck.h"
#include "user_internal.h"

extern "C" char *SzSDKIWrapMD5Encrypt(const char *szPassword, const char *szSalt)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szPassword && ((void *)0) != szSalt, nullptr);
    char szSetting[33] = {0};
    if (szSalt[0] == '\0') {
        const time_t t = time(nullptr);
        snprintf(szSetting, sizeof(szSetting), "$1$%c%c", ORVAUserSaltChar(t), ORVAUserSaltChar(t + 10));
    } else if (ORVAUserIsPasswdMD5Encrypt(szSalt)) {
        snprintf(szSetting, sizeof(szSetting), "%s", szSalt);
    } else {
        snprintf(szSetting, sizeof(szSetting), "$1$%s", szSalt);
    }
    char *szHash = crypt(szPassword, szSetting);
    // The library answers a refused setting with a text beginning "*", which
    // must never be stored as a hash.
    if (szHash == nullptr || szHash[0] == '*') {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return nullptr;
    }
    return szHash;
}
