/*
 * Switches the DDNS heartbeat on; the format stores the value without quotes, as
 * enable_heartbeat=yes, unlike the quoted orvainfo.conf entries.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int UpdateDDNSHeartbeat(void)
{
    const char kDdns[] = "/etc/ddns.conf";
    if (OLIBCFileSetKeyValue(kDdns, "enable_heartbeat", "yes", "%s=%s\n") < 0) {
        ORVA_LOG("OLIBCFileSetKeyValue %s failed", kDdns);
        return -1;
    }
    return 0;
}
