#include <string.h>
#include <syslog.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/error.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

int Copy(void *)
{
    char szValue[4096] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "runHTTPS", szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("Not found [runHTTPS] in [/etc/orvainfo.conf][0x%04X %s:%d]", UPDT_ERR_ARGS);
        strcpy(szValue, "no");
    }
    if (OLIBCINFOSetKeyValue("runWebHTTPS", szValue) < 0) {
        ORVA_LOG("Failed to set SZK_RUN_WEB_HTTPS: orvaerr=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

// The web desktop's HTTPS switch takes over the old shared one. Under the
// settings file's lock from the read to the write, so that a switch set
// meanwhile is not undone by the old value.
extern "C" int UpdateHttpsSetting(void)
{
    const int err = UPDTIInfoLocked(Copy, nullptr);
    ORVA_LOG("%s, err: %d", "UpdateHttpsSetting", err);
    return err;
}
