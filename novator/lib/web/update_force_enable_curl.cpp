/*
 * Turns the PHP extension curl.so on, whatever its earlier state; a result of -1 is logged and
 * passed on as failure.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int UpdateForceEnableCurl(void)
{
    int ret = 0;
    if (ORVAServicePHPExtensionSet(1, "curl.so") == -1) {
        ORVA_LOG("Failed to enable php extension [curl.so], orvaerr=[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        ret = -1;
    }
    ORVA_LOG("%s, err=%d", "UpdateForceEnableCurl", ret);
    return ret;
}
