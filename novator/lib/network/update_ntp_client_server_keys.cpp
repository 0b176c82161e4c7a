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
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "run_ntpd", szValue, sizeof(szValue), 0) <= 0) {
        ORVA_LOG("Failed to get run_ntpd in /etc/orvainfo.conf. [0x%04X %s:%d]", UPDT_ERR_ARGS);
    } else if (OLIBCFileSetKeyValue(ORVA_INFO_CONF, "run_ntp_client", szValue, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("Failed to add run_ntp_client in /etc/orvainfo.conf. [0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    } else if (OLIBCFileRemoveKey(ORVA_INFO_CONF, "run_ntpd") < 0) {
        ORVA_LOG("Failed to remove run_ntpd in /etc/orvainfo.conf. [0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    }
    char szServer[32] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "run_ntp_server", szServer, sizeof(szServer), 0) <= 0 &&
        OLIBCFileSetKeyValue(ORVA_INFO_CONF, "run_ntp_server", "no", "%s=\"%s\"\n") < 0) {
        ORVA_LOG("Failed to add run_ntp_server in /etc/orvainfo.conf. [0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    return ret;
}

}  // namespace

// The NTP daemon's switch becomes the client switch, and a server switch
// appears, off unless a later build already set it (this row runs again on
// a unit upgrading from its own build).
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateNtpClientServerKeys(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
