#include <stdio.h>
#include <string.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/proc.h"
#include "orva/timezone.h"
#include "time_internal.h"

using orva::ntptime::BreaksLine;

namespace {

const char *const kAccess[] = {
    "restrict default noquery notrust nomodify",
    "restrict -6 default noquery notrust nomodify",
    "restrict 127.0.0.1",
    "restrict -6 ::1",
};

// The texts of the record as NUL-ended copies (a full field has none).
void Copy(char *szOut, size_t cbOut, const char *pField, size_t cbField)
{
    size_t n = strnlen(pField, cbField);
    n = n < cbOut - 1 ? n : cbOut - 1;
    memcpy(szOut, pField, n);
    szOut[n] = '\0';
}

// The settings the store writes, in the order their keys are appended to a
// file that lacks them.
struct Keys {
    const char *rgszKey[4] = {"run_ntp_client", "run_ntp_server", "ntpdate_server", "ntpdate_server_backup"};
    const char *rgszValue[4] = {};
};

// The ntp.conf steps under the lock; the settings they go with are filled
// into *pKeys. szPrevious: the server stored before this change ("" none).
int Apply(const ORVANTP &ntp, const char *szServer, const char *szBackup, const char *szPrevious, Keys *pKeys)
{
    char szLine[160];
    if (ntp.fNtpClient == 1) {
        snprintf(szLine, sizeof(szLine), "server %.127s", szServer);
        if (ORVANtpConfUpdate("server", szLine) != 0) {
            return -1;
        }
        pKeys->rgszValue[0] = "yes";
    } else {
        if (ORVANtpConfUpdate("server", "server 127.127.1.0") != 0) {
            return -3;
        }
        pKeys->rgszValue[0] = "no";
    }
    for (const char *szAccess : kAccess) {
        if (ORVANtpConfUpdate(szAccess, nullptr) != 0) {
            return -1;
        }
    }
    // Only the store's own lines for a server go: the previous server's, and
    // the new one's that a change cut before its settings were stored left
    // (written again below where it belongs). Every other "restrict" line
    // is an access rule of the host's own.
    const char *const rgszOwn[] = {szPrevious, ntp.fNtpClient == 1 ? szServer : ""};
    for (const char *szOwn : rgszOwn) {
        snprintf(szLine, sizeof(szLine), "restrict %.127s", szOwn);
        if (szOwn[0] != '\0' && OLIBCFileRemoveLine(ORVA_NTP_CONF, szLine) < 0) {
            return -1;
        }
    }
    if (ntp.fNtpServer == 1) {
        pKeys->rgszValue[1] = "yes";
    } else {
        pKeys->rgszValue[1] = "no";
        for (const char *szAccess : kAccess) {
            if (ORVANtpConfUpdate(szAccess, szAccess) != 0) {
                return -1;
            }
        }
        if (ntp.fNtpClient == 1) {
            snprintf(szLine, sizeof(szLine), "restrict %.127s", szServer);
            if (ORVANtpConfUpdate(szLine, szLine) != 0) {
                return -1;
            }
        }
    }
    pKeys->rgszValue[2] = szServer;
    pKeys->rgszValue[3] = szBackup;
    return 1;
}

}  // namespace

extern "C" int ORVANtpSetEx(const ORVANTP *pNtp)
{
    ORVANTP ntp;
    memset(&ntp, 0, sizeof(ntp));
    if (pNtp != nullptr) {
        ntp = *pNtp;
    }
    char szServer[sizeof(ntp.szServer) + 1];
    char szBackup[sizeof(ntp.szServerBackup) + 1];
    Copy(szServer, sizeof(szServer), ntp.szServer, sizeof(ntp.szServer));
    Copy(szBackup, sizeof(szBackup), ntp.szServerBackup, sizeof(ntp.szServerBackup));
    // A line break would add lines to ntp.conf and keys to the settings.
    ORVA_CHECK_ARG_QUIET(!BreaksLine(szServer) && !BreaksLine(szBackup), -1);
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        return -4;
    }
    // The line written for the server is "restrict %.127s": a longer
    // stored name (not the store's) has none.
    char szPrevious[128];
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "ntpdate_server", szPrevious, sizeof(szPrevious), 0) <= 0 ||
        BreaksLine(szPrevious)) {
        szPrevious[0] = '\0';
    }
    // The settings in one rewrite after the ntp.conf changes: a cut among
    // them leaves the old settings whole, and the next store does it all
    // again.
    Keys keys;
    int ret = Apply(ntp, szServer, szBackup, szPrevious, &keys);
    bool fKeyFailed = false;
    if (ret == 1) {
        fKeyFailed = OLIBCFileSetKeyValues(ORVA_INFO_CONF, keys.rgszKey, keys.rgszValue, 4, "%s=\"%s\"\n") < 0;
    }
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0 && ret == 1) {
        ret = -1;
    }
    if (ret != 1) {
        return ret;
    }
    if (fKeyFailed) {
        return -1;
    }
    char szProg[] = ORVA_NTPD_SCRIPT;
    char szArg[] = "restart";
    char *rgArgv[] = {szProg, szArg, nullptr};
    (void)OLIBCProcExecv(ORVA_NTPD_SCRIPT, rgArgv, 1);
    return 1;
}
