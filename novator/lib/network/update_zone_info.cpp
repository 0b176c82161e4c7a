#include <syslog.h>

#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/timezone.h"

// The new system's zone files are installed by setting the configured zone
// again.
extern "C" int UpdateZoneInfo(void)
{
    std::string zone(256, '\0');
    int cbNeeded = 0;
    int r = ORVAZoneGet(zone.data(), static_cast<int>(zone.size()), &cbNeeded);
    if (r < 0 && OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE && cbNeeded > 0) {
        zone.assign(static_cast<size_t>(cbNeeded), '\0');
        r = ORVAZoneGet(zone.data(), cbNeeded, &cbNeeded);
    }
    zone.resize(zone.find('\0') == std::string::npos ? zone.size() : zone.find('\0'));
    // No zone at all cannot be set again either.
    if (r < 0 || zone.empty()) {
        ORVA_LOG("get timezone failed");
        return -1;
    }
    syslog(LOG_WARNING, "update zoneinfo: %s", zone.c_str());
    int fDst = 0;
    if (ORVAZoneIsDayLightSaving(&fDst) < 0) {
        fDst = 0;
    }
    if (ORVAZoneSet(zone.c_str(), fDst) < 0) {
        ORVA_LOG("set timezone failed");
        return -1;
    }
    return 0;
}
