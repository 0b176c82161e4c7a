/*
 * Copies the passwd fields of a named user into the caller's buffers, with the shadow details on
 * request. Returns 1 on success and -1 on failure, an unknown user included.
 */
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

extern "C" int ORVAUserInfoGetFromNssByName(const char *szUserName, uint32_t *pUid, uint32_t *pGid, char *szGecos,
                                            size_t cbGecos, char *szHome, size_t cbHome, char *szShell,
                                            size_t cbShell, uint32_t *pCannotChange, int32_t *pExpireDay)
{
    ORVA_CHECK_ARG(NULL != szUserName, -1);
    // The two shadow outputs go together: both or neither.
    ORVA_CHECK_ARG((NULL == pCannotChange) == (NULL == pExpireDay), -1);
    struct passwd pw;
    struct passwd *pPw = nullptr;
    char *pBuf = nullptr;
    size_t cbBuf = 2048;
    int err = 0;
    do {
        // Freed before growing, so the early returns below have nothing to release. The first pass
        // allocates 4096 bytes, and each ERANGE doubles that.
        free(pBuf);
        cbBuf *= 2;
        if (cbBuf > 0x10000000) {
            ORVA_LOG("getpwnam_r failed. [%s]. Too many buffer needed.", szUserName);
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        pBuf = static_cast<char *>(malloc(cbBuf));
        if (pBuf == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        err = getpwnam_r(szUserName, &pw, pBuf, cbBuf, &pPw);
    } while (err == ERANGE);
    if (pPw == nullptr) {
        free(pBuf);
        ORVA_ERR_SET(err == 0 ? ORVA_ERR_USER_NOT_EXIST : ORVA_ERR_NOT_DONE);
        return -1;
    }
    const UserINssOut out = {pUid, pGid, szGecos, cbGecos, szHome, cbHome, szShell, cbShell, pCannotChange,
                             pExpireDay};
    if (out.pUid != nullptr) {
        *out.pUid = pw.pw_uid;
    }
    if (out.pGid != nullptr) {
        *out.pGid = pw.pw_gid;
    }
    // A null or zero-sized buffer is skipped, and a text too long for its buffer is cut short
    // without an error.
    if (szGecos != nullptr && cbGecos > 0) {
        snprintf(szGecos, cbGecos, "%s", pw.pw_gecos);
    }
    if (szHome != nullptr && cbHome > 0) {
        snprintf(szHome, cbHome, "%s", pw.pw_dir);
    }
    if (szShell != nullptr && cbShell > 0) {
        snprintf(szShell, cbShell, "%s", pw.pw_shell);
    }
    int ret = 1;
    // The passwd outputs are already written here, so a -1 does not mean they are untouched.
    if (pCannotChange != nullptr && UserINssShadowFill(szUserName, &out) != 0) {
        ret = -1;
    }
    // The passwd strings point into this buffer, so it can go only after the last copy.
    free(pBuf);
    return ret;
}
