/*
 * Removes an account's lines from the secrets file, then resets the file's owner and mode. A
 * missing file is a failure, a name without a line is not.
 */
#include <errno.h>
#include <syslog.h>
#include <sys/stat.h>

#include <string>

#include "netbkp_internal.h"
#include "netbkp_secrets_file.h"
#include "orva/errcheck.h"

int NetBackupDelSecret(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    struct stat st;
    if (lstat(ORVA_NETBKP_SECRETS, &st) != 0) {
        int err = errno;
        syslog(LOG_ERR, "%s %s(%d): stat(%s) failed! error_code[%d]=[%m]\n", ORVA_SRC, __func__, __LINE__,
               ORVA_NETBKP_SECRETS, err);
        return -1;
    }
    // Without a new line the rewrite answers 0 whether or not a line was dropped, so only a
    // negative result counts.
    if (NetBkpSecretsRewrite(szName, nullptr, nullptr) < 0) {
        std::string key = std::string(szName) + ":";
        syslog(LOG_ERR, "%s %s(%d): OLIBCFileSetLine(szFile=[%s], szKey=[%s]) failed (Delete Failed)", ORVA_SRC,
               __func__, __LINE__, ORVA_NETBKP_SECRETS, key.c_str());
        NetBkpSecretsResetMode();
        return -1;
    }
    return NetBkpSecretsResetMode();
}
