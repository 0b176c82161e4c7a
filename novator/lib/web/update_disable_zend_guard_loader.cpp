/*
 * Turns the PHP extension ZendGuardLoader.so off; a negative result is logged with its error
 * details and returned as -1.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int UpdateDisableZendGuardLoader(void)
{
    if (ORVAServicePHPExtensionSet(0, "ZendGuardLoader.so") < 0) {
        ORVA_LOG("Failed to disable php extension [ZendGuardLoader.so], orvaerr=[0x%04X %s:%d]", OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    ORVA_LOG("Disable php extension [ZendGuardLoader.so]");
    return 0;
}
