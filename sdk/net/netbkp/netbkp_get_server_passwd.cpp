/*
 * Finds an account's line in the rsync secrets file and copies the text after its colon to the
 * caller. The line buffer is wiped on each path that follows the read, as it may hold the secret.
 */
#include <stdio.h>
#include <syslog.h>

#include "netbkp_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVANetBackupGetServerPasswd(const char *szName, char *szOut, int cbOut)
{
    if (szName == nullptr || szOut == nullptr || cbOut < 0) {
        return -1;
    }
    // Holds a name of 14 characters, the colon and the NUL; a name of 15 is refused.
    char szKey[NETBKP_KEY_MAX];
    const char *szAccount = strcmp(szName, "admin") == 0 ? "root" : szName;
    // A cut key would find another account's line.
    if (snprintf(szKey, sizeof(szKey), "%s:", szAccount) >= static_cast<int>(sizeof(szKey))) {
        syslog(LOG_ERR, "%s(%d):can not get rsync server password! ", __func__, __LINE__);
        return -1;
    }
    char szLine[NETBKP_SECRET_LINE_MAX + 1];
    int ret = OLIBCFileGetLine(ORVA_NETBKP_SECRETS, szKey, szLine, sizeof(szLine), OLIB_FILE_MATCH_START);
    if (ret <= 0) {
        syslog(LOG_ERR, "%s(%d):can not get rsync server password! ", __func__, __LINE__);
        explicit_bzero(szLine, sizeof(szLine));
        return -1;
    }
    // The first colon ends the name; later ones belong to the secret.
    const char *szSecret = strchr(szLine, ':') + 1;
    if (*szSecret == '\0') {
        syslog(LOG_ERR, "%s(%d): %s format error! ", __func__, __LINE__, ORVA_NETBKP_SECRETS);
        explicit_bzero(szLine, sizeof(szLine));
        return -1;
    }
    // With cbOut 0 the call only tells whether a secret is there.
    if (cbOut > 0) {
        snprintf(szOut, static_cast<size_t>(cbOut), "%s", szSecret);
    }
    explicit_bzero(szLine, sizeof(szLine));
    return 0;
}
