/*
 * Turns the PHP extension mbstring.so on, whatever its earlier state; a result of -1 is logged and
 * passed on as failure.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int UpdateForceEnableMbstring(void)
{
    int ret = 0;
    if (ORVAServicePHPExtensionSet(1, "mbstring.so") == -1) {
        ORVA_LOG("Failed to enable php extension [mbstring.so], orvaerr=[0x%04X %s:%d]", OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        ret = -1;
    }
    ORVA_LOG("%s, err=%d", "UpdateForceEnableMbstring", ret);
    return ret;
}
