#include <string.h>
#include <syslog.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/error.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

// The web desktop's HTTPS switch takes over the old shared one.
extern "C" int UpdateHttpsSetting(void)
{
    char szValue[4096] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "runHTTPS", szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("Not found [runHTTPS] in [/etc/orvainfo.conf][0x%04X %s:%d]", UPDT_ERR_ARGS);
        strcpy(szValue, "no");
    }
    int err = 0;
    if (OLIBCINFOSetKeyValue("runWebHTTPS", szValue) < 0) {
        ORVA_LOG("Failed to set SZK_RUN_WEB_HTTPS: orvaerr=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        err = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateHttpsSetting", err);
    return err;
}
