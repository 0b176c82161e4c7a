#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#include "netbkp_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"

namespace {

// Names whose "name:" key fits and that cannot write lines of their own,
// split a secret line, or add entries to the comma-separated account list.
bool NameOk(const char *szName)
{
    return szName == nullptr || (szName[0] != '\0' && strlen(szName) <= NETBKP_KEY_MAX - 2 &&
                                 strpbrk(szName, "\r\n:, \t") == nullptr);
}

// Steps 4 to 6: the account line, the secrets-file line, the secret.
int Change(const char *szOld, const char *szNew, const char *szSecret, int action)
{
    if (NetBackupSetAuthUser(szOld, szNew, action) != 0) {
        return -1;
    }
    char szLine[256];
    int ret = OLIBCFileGetLine(ORVA_NETBKP_CONF, NETBKP_SECRETS_LINE, szLine, sizeof(szLine), OLIB_FILE_MATCH_START);
    if (ret < 0) {
        syslog(LOG_ERR, "%s %s(%d): OLIBCFileGetLine(szFile=[%s], szKey=[%s]) failed", ORVA_SRC,
               "ORVANetBackupSetServerPasswd", __LINE__, ORVA_NETBKP_CONF, NETBKP_SECRETS_LINE);
        return -1;
    }
    // In the global part, as the account line: at the end of the file it
    // would land in whichever module is last, and override that module's own
    // secrets file. Before the first module, or at the end when there is none.
    if (ret == 0) {
        ret = OLIBCFileAddLine(ORVA_NETBKP_CONF, "[", NETBKP_SECRETS_LINE, OLIB_FILE_MATCH_START);
        if (ret == 0) {
            ret = OLIBCFileAddLine(ORVA_NETBKP_CONF, nullptr, NETBKP_SECRETS_LINE, OLIB_FILE_MATCH_AFTER);
        }
    }
    if (ret < 1) {
        syslog(LOG_ERR, "%s %s(%d): OLIBCFileAddLine(szFile=[%s], szLine=[%s]) failed", ORVA_SRC,
               "ORVANetBackupSetServerPasswd", __LINE__, ORVA_NETBKP_CONF, NETBKP_SECRETS_LINE);
        return -1;
    }
    if (action == ORVA_NETBKP_REMOVE) {
        return NetBackupDelSecret(szOld) != 0 ? -1 : 0;
    }
    return NetBackupSetRsyncdSecrets(szOld, szNew, szSecret) != 0 ? -1 : 0;
}

}  // namespace

extern "C" int ORVANetBackupSetServerPasswd(const char *szOldName, const char *szNewName, const char *szSecret,
                                            int action)
{
    bool fArgs = (action == ORVA_NETBKP_ADD && szNewName != nullptr && szSecret != nullptr) ||
                 (action == ORVA_NETBKP_CHANGE && szOldName != nullptr && szNewName != nullptr && szSecret != nullptr) ||
                 (action == ORVA_NETBKP_REMOVE && szOldName != nullptr);
    // Refused before anything is touched: a line break would write lines of
    // its own, an over-long line could not be read back.
    if (fArgs && action != ORVA_NETBKP_REMOVE) {
        fArgs = !NetBkpHasLineBreak(szSecret) && strlen(szNewName) + 1 + strlen(szSecret) <= NETBKP_SECRET_LINE_MAX;
    }
    if (!fArgs || !NameOk(szOldName) || !NameOk(szNewName)) {
        syslog(LOG_ERR, "%s %s(%d) : bad parameters", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    const char *szOld = szOldName != nullptr && strcmp(szOldName, "admin") == 0 ? "root" : szOldName;
    const char *szNew = szNewName != nullptr && strcmp(szNewName, "admin") == 0 ? "root" : szNewName;

    bool fStopped = false;
    if (NetBackupUseRsyncdConf()) {
        fStopped = true;
        if (OLIBCProcExec(NETBKP_RSYNCD_SCRIPT, "stop", nullptr, nullptr, nullptr) != 0) {
            syslog(LOG_ERR, "%s %s(%d): failed to stop S84rsyncd.sh.", ORVA_SRC, __func__, __LINE__);
        }
    }
    int ret = Change(szOld, szNew, szSecret, action);
    // The daemon comes back on every path, or a failed change would leave
    // the network-backup service down.
    if (ret == 0 || fStopped) {
        sleep(2);
    }
    if (fStopped && OLIBCProcExec(NETBKP_RSYNCD_SCRIPT, "start", nullptr, nullptr, nullptr) != 0) {
        syslog(LOG_ERR, "%s:%d(%s): failed to start S84rsyncd.sh.", ORVA_SRC, __LINE__, __func__);
    }
    return ret;
}
