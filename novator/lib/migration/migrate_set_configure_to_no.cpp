#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

// A system moved from another model is set up again unless a first-time
// setup already ran on it.
extern "C" int MigrateSetConfigureToNo(void)
{
    if (OLIBCFileExist("/.WEBINST_OK") == 1 || OLIBCFileExist("/.GRINST_OK") == 1) {
        return 0;
    }
    if (OLIBCINFOSetKeyValue("configured", "no") != 0) {
        ORVA_LOG("[%s] Failed to set 'configured' of /etc/orvainfo.conf to no", "MigrateSetConfigureToNo");
        return -1;
    }
    ORVA_LOG("[%s] Success to set 'configured' of /etc/orvainfo.conf to no", "MigrateSetConfigureToNo");
    return 0;
}
