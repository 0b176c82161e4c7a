#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "lib_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/timezone.h"

namespace {

// More lines than any ntp.conf holds: the delete loops end even on a file
// that keeps matching.
const int kMaxDeletes = 4096;

// Deletes every non-comment line holding szPattern: 0, or -1 when a delete
// failed.
int DeleteAll(const char *szPattern)
{
    for (int i = 0; i < kMaxDeletes; ++i) {
        const int r = OLIBCFileSetLine(ORVA_NTP_CONF, szPattern, nullptr, 0);
        if (r <= 0) {
            return r < 0 ? -1 : 0;
        }
    }
    return 0;
}

}  // namespace

// The NTP daemon serves the local clock: its preferred server (the local
// clock when none is preferred) is the only server line left.
extern "C" int UpdateNtpConfLocalClock(void)
{
    if (access(ORVA_NTP_CONF, F_OK) != 0) {
        return 0;
    }
    if (DeleteAll("logfile") < 0) {
        ORVA_LOG("Failed to remove logfile in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    }
    if (DeleteAll("fudge") < 0) {
        ORVA_LOG("Failed to remove fudge in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    }
    if (DeleteAll("driftfile") < 0) {
        ORVA_LOG("Failed to remove driftfile in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    }

    char szPrefer[128] = {};
    const int r = OLIBCFileGetLine(ORVA_NTP_CONF, "prefer", szPrefer, sizeof(szPrefer), 0);
    if (r < 0) {
        // Without the preferred line the servers stay: deleting them would
        // leave the daemon none.
        ORVA_LOG("Failed to get prefer line in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return 0;
    }
    if (r == 0) {
        snprintf(szPrefer, sizeof(szPrefer), "%s", "server 127.127.1.0 prefer");
    }
    if (DeleteAll("server") < 0) {
        ORVA_LOG("Failed to remove server line in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    }
    if (ORVANtpConfUpdate("prefer", szPrefer) < 0) {
        ORVA_LOG("Failed to insert prefer server in /etc/ntp.conf.[0x%04X %s:%d]", UPDT_ERR_ARGS);
    }
    return 0;
}
