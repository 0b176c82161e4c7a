/*
 * Touches orvaeaupgrade.init and returns 0 whatever the command's outcome.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpgradeEA(void)
{
    UPDTExecute("/bin/touch /var/spool/orvaeaupgrade.init");
    ORVA_LOG("%s, err = 0", "UpgradeEA");
    return 0;
}
