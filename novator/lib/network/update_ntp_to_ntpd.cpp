#include <syslog.h>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/crontab.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"

// The NTP daemon replaces the periodic time setting: its switch is renamed
// (the old key stays until the new one is stored) and the old crontab line
// goes.
namespace {

// Under the settings file's lock from the read to the last rewrite.
int MoveSwitch(void *)
{
    int ret = 0;
    char szValue[32] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "run_ntpdate", szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("Failed to get run_ntpdate in /etc/orvainfo.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    } else if (OLIBCFileSetKeyValue(ORVA_INFO_CONF, "run_ntpd", szValue, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("Failed to add run_ntpd in /etc/orvainfo.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    } else if (OLIBCFileRemoveKey(ORVA_INFO_CONF, "run_ntpdate") < 0) {
        ORVA_LOG("Failed to remove run_ntpdate in /etc/orvainfo.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    }
    return ret;
}

}  // namespace

extern "C" int UpdateNtpToNtpd(void)
{
    int ret = UPDTIInfoLocked(MoveSwitch, nullptr);
    if (ORVACrontabUpdate("/usr/sbin/ntpdate", nullptr, 0) < 0) {
        ORVA_LOG("Failed to remove ntpdate in /etc/crontab.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    }
    ORVA_LOG("novator: %s, err=%d", "UpdateNtpToNtpd", ret);
    return ret;
}
