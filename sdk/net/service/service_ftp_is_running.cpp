/*
 * Answers 1 when runftpd is "yes" and an ftpd process is found, 0 when either is absent, and -1
 * when locking, counting or unlocking fails. Processes are counted only if the setting is on.
 */
#include <strings.h>

#include "orva/conf.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "service_internal.h"

extern "C" int ORVAServiceFTPIsRunning(void)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        return -1;
    }
    char szValue[64] = "";
    int answer = 0;
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "runftpd", szValue, sizeof(szValue), 0) > 0 &&
        strcasecmp(szValue, "yes") == 0) {
        const int cFtpd = orva::service::FtpdCount();
        answer = cFtpd < 0 ? -1 : (cFtpd > 0 ? 1 : 0);
    }
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        return -1;
    }
    return answer;
}
