#include <string.h>
#include <syslog.h>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/timezone.h"

namespace {

// The client switch as the unit has it: a build before the switch's
// renames (later rows of the walk) still keeps it under an older key.
bool ClientOn(const ORVANTP &ntp)
{
    char szValue[32] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "run_ntp_client", szValue, sizeof(szValue), 0) > 0) {
        return ntp.fNtpClient != 0;
    }
    for (const char *szKey : {"run_ntpd", "run_ntpdate"}) {
        if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, sizeof(szValue), 0) > 0) {
            return strcasecmp(szValue, "yes") == 0;
        }
    }
    return false;
}

}  // namespace

// The old default time server is no longer served: a unit still set to it
// takes the new default.
extern "C" int UpdateNTPServer(void)
{
    ORVANTP ntp;
    memset(&ntp, 0, sizeof(ntp));
    if (ORVANtpGet(&ntp) < 0) {
        ORVA_LOG("ORVANtpGet() failed!!, orvaerr=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    if (!ClientOn(ntp)) {
        ORVA_LOG("NTP doesn't run");
        return 0;
    }
    int ret = 0;
    if (strcmp(ntp.szServer, UPDT_NTP_SERVER_OLD) == 0) {
        ntp.fNtpClient = 1;
        snprintf(ntp.szServer, sizeof(ntp.szServer), "%s", UPDT_NTP_SERVER_NEW);
        if (ORVANtpSetEx(&ntp) < 0) {
            ORVA_LOG("ORVANtpSetEx() failed!!, orvaerr=[0x%04X %s:%d]", UPDT_ERR_ARGS);
            ret = -1;
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateNTPServer", ret);
    return ret;
}
