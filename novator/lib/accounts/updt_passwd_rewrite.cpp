/*
 * Rebuilds /etc/passwd from the accounts the name service lists. WriteAccounts prints the kept
 * entries into a temporary file, which UPDTpasswdRewrite flushes, prepares and commits. A failure
 * before the commit aborts the rewrite.
 */
#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "accounts_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/user.h"

namespace {

const char kPasswd[] = "/etc/passwd";

// Every account of the name service but domain and directory ones, homes of
// uid 1024 and above 1025 under the homes share. False when the walk ended
// before its end: a rewrite from a cut walk would drop accounts.
bool WriteAccounts(FILE *fpOut)
{
    // The strings of pw lie in this buffer and last only until the next call. An entry too long
    // for it comes back as ERANGE, which ends the walk as a failure.
    char szBuf[4096];
    struct passwd pw;
    struct passwd *pResult = nullptr;
    bool fOk = true;
    setpwent();
    for (;;) {
        const int err = getpwent_r(&pw, szBuf, sizeof(szBuf), &pResult);
        if (err == ENOENT || (err == 0 && pResult == nullptr)) {
            break;
        }
        if (err != 0) {
            // getpwent_r returns its error code, while %m in the log reads errno.
            errno = err;
            ORVA_LOG("getpwent_r failed. errno:%d, message:%m", err);
            fOk = false;
            break;
        }
        if (strchr(pw.pw_name, '\\') != nullptr || strchr(pw.pw_name, '@') != nullptr) {
            continue;
        }
        // Declared outside the branch because pw_dir points into it until putpwent has run. Uids
        // 1024 and 1026 get a home built here; 1000 and 1025 keep the one they were listed with.
        std::string home;
        if (pw.pw_uid == 1024 || pw.pw_uid > 1025) {
            home = std::string(ORVA_USER_HOME_BASE) + "/" + pw.pw_name;
            pw.pw_dir = home.data();
        }
        if (putpwent(&pw, fpOut) != 0) {
            ORVA_LOG("putpwent failed. errno:%d, message:%m", errno);
            fOk = false;
            break;
        }
    }
    endpwent();
    return fOk;
}

}  // namespace

extern "C" int UPDTpasswdRewrite(void)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, kPasswd, nullptr) != 0) {
        ORVA_LOG("mkstemp passwd tmpfile failed. errno:%d, message:%m", errno);
        return -1;
    }
    rw.mode = 0644;
    int ret = 0;
    if (!WriteAccounts(rw.fpOut)) {
        ret = -1;
    } else if (fflush(rw.fpOut) != 0) {
        ORVA_LOG("fflush failed. errno:%d, message:%m", errno);
        ret = -1;
    } else if (OLIBCFileRewritePrepare(&rw) != 0) {
        ORVA_LOG("fsync failed. errno:%d, message:%m", errno);
        ret = -1;
    }
    ORVA_LOG("%s, ret: %d", "UPDTpasswdRewrite", ret);
    if (ret != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("rename passwd failed. errno:%d, message:%m", errno);
        return -1;
    }
    return 0;
}
