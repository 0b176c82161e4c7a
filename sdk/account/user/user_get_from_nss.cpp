/*
 * Builds a user record from the system's passwd and shadow lookups, by name or, when the name is
 * null, by uid. The passwd entry is required; the shadow entry is optional and adds the password,
 * the expiry day and the "cannot change" flag. Both entries hold pointers into their buffers, so
 * these must live until ORVAUserAlloc has returned; their destructors then wipe and free them.
 */
#include <errno.h>
#include <pwd.h>
#include <shadow.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

namespace {

constexpr size_t kcbFirst = 4096;
constexpr size_t kcbLimit = 0x10000000;

struct Buffer {
    char *p = nullptr;
    size_t cb = 0;
    ~Buffer()
    {
        if (p != nullptr) {
            explicit_bzero(p, cb);
            free(p);
        }
    }
    // Doubles the buffer: false past the limit or without memory.
    bool Grow(bool *pfOverLimit)
    {
        // Sizes run 4096, 8192, 16384 and so on, up to 0x10000000 inclusive.
        const size_t cbNext = cb == 0 ? kcbFirst : cb * 2;
        *pfOverLimit = cbNext > kcbLimit;
        if (*pfOverLimit) {
            return false;
        }
        // The old contents are wiped and dropped, not carried over, so the lookup must be run
        // again after each growth.
        if (p != nullptr) {
            explicit_bzero(p, cb);
            free(p);
        }
        cb = cbNext;
        p = static_cast<char *>(malloc(cb));
        if (p == nullptr) {
            cb = 0;
            return false;
        }
        return true;
    }
};

}  // namespace

int UserIGetFromNss(const char *szName, uint32_t uid, ORVAUSER **ppUser)
{
    struct passwd pw;
    struct passwd *pPw = nullptr;
    Buffer bufPw;
    int err = 0;
    bool fOver = false;
    for (;;) {
        if (!bufPw.Grow(&fOver)) {
            if (fOver) {
                if (szName != nullptr) {
                    ORVA_LOG("getpwnam_r failed. [%s]. Too many buffer needed.", szName);
                } else {
                    ORVA_LOG("getpwuid_r failed. [%u]. Too many buffer needed.", uid);
                }
            }
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        err = szName != nullptr ? getpwnam_r(szName, &pw, bufPw.p, bufPw.cb, &pPw)
                                : getpwuid_r(static_cast<uid_t>(uid), &pw, bufPw.p, bufPw.cb, &pPw);
        if (err != ERANGE) {
            break;
        }
    }
    if (pPw == nullptr) {
        // No entry without an error code means the user does not exist; with one, the lookup
        // itself failed.
        ORVA_ERR_SET(err == 0 ? ORVA_ERR_USER_NOT_EXIST : ORVA_ERR_NOT_DONE);
        return -1;
    }

    struct spwd sp;
    struct spwd *pSp = nullptr;
    Buffer bufSp;
    for (;;) {
        if (!bufSp.Grow(&fOver)) {
            if (fOver) {
                ORVA_LOG("getspnam_r failed. [%s]. Too many buffer needed.", pw.pw_name);
            } else {
                ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
                return -1;
            }
            // A shadow entry too large for the limit is treated as absent, while running out of
            // memory fails the call.
            pSp = nullptr;
            break;
        }
        if (getspnam_r(pw.pw_name, &sp, bufSp.p, bufSp.cb, &pSp) != ERANGE) {
            break;
        }
        pSp = nullptr;
    }

    const char *szPassword = nullptr;
    // These values stand when there is no readable shadow entry: no password, no expiry, change
    // allowed.
    int32_t expireDay = -1;
    uint32_t fCannotChange = 0;
    if (pSp != nullptr) {
        szPassword = sp.sp_pwdp;
        expireDay = static_cast<int32_t>(sp.sp_expire);
        const long day = static_cast<long>(time(nullptr) / 86400);
        // Counted in days since 1970: with a change on day 20000 and a minimum of 7, the flag is 1
        // on day 20003 (3 < 7) and 0 from day 20007.
        fCannotChange = day - sp.sp_lstchg < sp.sp_min ? 1 : 0;
    }
    return ORVAUserAlloc(ppUser, pw.pw_name, szPassword, pw.pw_uid, pw.pw_gid, pw.pw_gecos, pw.pw_dir, pw.pw_shell,
                         expireDay, fCannotChange, nullptr);
}
