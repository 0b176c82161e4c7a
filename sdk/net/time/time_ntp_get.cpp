/*
 * Reads the NTP settings from ORVA_INFO_CONF into the caller's record and returns 1, or -1 when
 * locking or unlocking fails. An absent key is not an error: a switch then reads as 0 and a text
 * as all zeros.
 */
#include <string.h>
#include <strings.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/timezone.h"

namespace {

// Just "yes", in any letter case, gives 1; another value or a missing key gives 0.
uint32_t Switch(const char *szKey)
{
    char szValue[16];
    return OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, sizeof(szValue), 0) > 0 &&
                   strcasecmp(szValue, "yes") == 0
               ? 1
               : 0;
}

void Text(const char *szKey, char *szOut, int cbOut)
{
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szOut, cbOut, 0) <= 0) {
        memset(szOut, 0, static_cast<size_t>(cbOut));
    }
}

}  // namespace

extern "C" int ORVANtpGet(ORVANTP *pNtp)
{
    if (pNtp == nullptr) {
        return -1;
    }
    // ORVANtpSetEx stores under this same lock, so the switches and servers read here belong to
    // one store and not to a half-done change.
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    // The record is first touched here, so a caller that fails to get the lock keeps its old
    // contents.
    memset(pNtp->szPeriod, 0, sizeof(pNtp->szPeriod));
    memset(pNtp->szServer, 0, sizeof(pNtp->szServer));
    memset(pNtp->szServerBackup, 0, sizeof(pNtp->szServerBackup));
    pNtp->fNtpClient = Switch("run_ntp_client");
    pNtp->fNtpServer = Switch("run_ntp_server");
    Text("ntpdate_period", pNtp->szPeriod, sizeof(pNtp->szPeriod));
    Text("ntpdate_server", pNtp->szServer, sizeof(pNtp->szServer));
    Text("ntpdate_server_backup", pNtp->szServerBackup, sizeof(pNtp->szServerBackup));
    // The record is already filled at this point, even though a failed unlock returns -1.
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        return -1;
    }
    return 1;
}
