#include <syslog.h>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"

namespace {

int Change(void *)
{
    int ret = 0;
    char szValue[32] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "MTUValue", szValue, sizeof(szValue), 0) > 0 && szValue[0] != '\0' &&
        OLIBCFileSetKeyValue(ORVA_INFO_CONF, "eth0_mtu", szValue, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("Failed to update MTUValue in /etc/orvainfo.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    }
    // A key left answers -1: a run that answered 0 is never repeated.
    if (ret == 0 && OLIBCFileRemoveKey(ORVA_INFO_CONF, "MTUValue") < 0) {
        ORVA_LOG("Failed to remove [%s]", "MTUValue");
        ret = -1;
    }
    ORVA_LOG("%s, err=%d", "UpdateMTUKey", ret);
    return ret;
}

}  // namespace

// The old single MTU key becomes the first port's; it goes only once its
// value is stored under the new key, so a failed write loses nothing.
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateMTUKey(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
