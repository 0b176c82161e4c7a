/*
 * Runs the FTP deny list conversion as an update step, turning a negative result into -1 and
 * logging the outcome.
 */
#include <syslog.h>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateConvertFTPBlockIP(void)
{
    int ret = 0;
    if (AutoBlockConvertFTPBlockIP() < 0) {
        ORVA_LOG("Failed to convert FTP block IP of Autoblock");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateConvertFTPBlockIP", ret);
    return ret;
}
