/*
 * Runs UPDTOrvaUserConfInit as a configuration step, logs the outcome and turns a nonzero result
 * into -1.
 */
#include <syslog.h>

#include "accounts_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateUserConfInit(void)
{
    int ret = 0;
    if (UPDTOrvaUserConfInit() != 0) {
        ORVA_LOG(" Create /etc/orvauser failed.");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateUserConfInit", ret);
    return ret;
}
