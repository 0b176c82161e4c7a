#include <stdio.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

// The backup daemons convert their stored data on start when the marker is
// there; a failed touch only means no conversion.
extern "C" int UpgradeNetBackupDataFormat(void)
{
    char szCmd[128];
    snprintf(szCmd, sizeof(szCmd), "/bin/touch %s", "/var/spool/update_data_format");
    UPDTExecute(szCmd);
    ORVA_LOG("%s", "UpgradeNetBackupDataFormat");
    return 0;
}
