/*
 * Runs the share library's recycle bin conversion and turns a negative answer into a failed step.
 */
#include <syslog.h>

#include "system_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/share_set.h"

extern "C" int UpdateRecycleBinConf(void)
{
    if (ORVAShareRecycleBinConfConvert() < 0) {
        ORVA_LOG("Upgrade recycle bin conf failed. [0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    return 0;
}
