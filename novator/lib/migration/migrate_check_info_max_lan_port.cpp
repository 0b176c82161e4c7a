#include <syslog.h>

#include "migration_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"

namespace {

int Change(void *)
{
    char szValue[32] = "";
    int ret = -1;
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF_DEFAULTS, "maxlanport", szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <=
        0) {
        ORVA_LOG("[%s] failed to get maxlanport from /etc.defaults/orvainfo.conf errno=[0x%04X %s:%d]",
                 "MigrateCheckInfoMaxLanPort", UPDT_ERR_ARGS);
    } else if (OLIBCFileSetKeyValue(ORVA_INFO_CONF, "maxlanport", szValue, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("[%s] failed to set maxlanport(%s) into /etc/orvainfo.conf errno=[0x%04X %s:%d]",
                 "MigrateCheckInfoMaxLanPort", szValue, UPDT_ERR_ARGS);
    } else {
        ret = 0;
    }
    ORVA_LOG("[%s] %s !", "MigrateCheckInfoMaxLanPort", ret == 0 ? "Success" : "Failed");
    return ret;
}

}  // namespace

// The number of LAN ports belongs to the model, not to the old system.
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int MigrateCheckInfoMaxLanPort(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
