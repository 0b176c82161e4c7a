/*
 * Copies the passwd fields of a uid into the caller's buffers, with the shadow details on request.
 * Unlike the lookup by name, it tells an unknown user (0) from a failure (-1), and it makes a
 * single attempt with a fixed stack buffer.
 */
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

extern "C" int ORVAUserInfoGetFromNssByUid(uint32_t uid, char *szName, size_t cbName, uint32_t *pGid, char *szGecos,
                                           size_t cbGecos, char *szHome, size_t cbHome, char *szShell,
                                           size_t cbShell, uint32_t *pCannotChange, int32_t *pExpireDay)
{
    ORVA_CHECK_ARG((NULL == pCannotChange) == (NULL == pExpireDay), -1);
    char rgBuf[4096];
    struct passwd pw;
    struct passwd *pPw = nullptr;
    const int err = getpwuid_r(static_cast<uid_t>(uid), &pw, rgBuf, sizeof(rgBuf), &pPw);
    if (err != 0) {
        // The function returns its error code; errno is set from it so that %m prints the right
        // text.
        errno = err;
        ORVA_LOG("getpwuid_r [%u] failed. %m", uid);
        ORVA_ERR_SET(ORVA_ERR_NOT_DONE);
        return -1;
    }
    if (pPw == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        return 0;
    }
    if (pGid != nullptr) {
        *pGid = pw.pw_gid;
    }
    if (szGecos != nullptr && cbGecos > 0) {
        snprintf(szGecos, cbGecos, "%s", pw.pw_gecos);
    }
    if (szHome != nullptr && cbHome > 0) {
        snprintf(szHome, cbHome, "%s", pw.pw_dir);
    }
    if (szShell != nullptr && cbShell > 0) {
        snprintf(szShell, cbShell, "%s", pw.pw_shell);
    }
    // Only the shadow outputs are passed on, as the passwd ones were filled above.
    const UserINssOut out = {nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, pCannotChange, pExpireDay};
    if (pCannotChange != nullptr && UserINssShadowFill(pw.pw_name, &out) != 0) {
        return -1;
    }
    // Written last, so the name stays untouched when the shadow lookup fails.
    if (szName != nullptr && cbName > 0) {
        snprintf(szName, cbName, "%s", pw.pw_name);
    }
    return 1;
}
