/*
 * Turns the PHP extension intl.so off; a negative result is logged with its error details and
 * returned as -1.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int UpdateDisableIntl(void)
{
    if (ORVAServicePHPExtensionSet(0, "intl.so") < 0) {
        ORVA_LOG("Failed to disable php extension [intl.so][0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    ORVA_LOG("Disable php extension [intl.so]");
    return 0;
}
