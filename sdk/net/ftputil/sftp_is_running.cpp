/*
 * Loads the settings for the enabled flag and the port, then looks for the matching daemon;
 * unreadable settings give 0, like a stopped service.
 */
#include <syslog.h>

#include "ftputil_internal.h"
#include "orva/proc.h"

extern "C" int ORVASFTPIsRunning(void)
{
    ORVASFTPCONF conf = {};
    if (ORVASFTPConfigGet(ORVA_SFTP_CONF_SETTINGS, &conf) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get SFTP original config.", __func__, __LINE__);
        return 0;
    }
    int running = 0;
    if (conf.fEnabled) {
        running = OLIBCProcIsProcAlive(conf.port == 22 ? "sshd" : "sftpd") == 1 ? 1 : 0;
    }
    ORVASFTPConfigFree(&conf);
    return running;
}
