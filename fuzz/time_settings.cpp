// Time settings as read from outside: a zone name (first line), checked
// before it becomes a path under the zone folder, and the appliance settings
// file (the rest) as the NTP and zone readers parse it.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "orva/timezone.h"
#include "sdk/net/time/time_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string zone = in.Text();
    std::string conf = in.Rest();
    if (orva::ntptime::ZoneNameOk(zone.c_str())) {
        // An accepted name never leaves the zone folder.
        std::string wrapped = "/" + zone + "/";
        if (zone.empty() || zone[0] == '/' || wrapped.find("/../") != std::string::npos ||
            wrapped.find("/./") != std::string::npos || wrapped.find("//") != std::string::npos) {
            abort();
        }
    }
    orvafuzz::WriteWhole("/etc/orvainfo.conf", conf.data(), conf.size());
    ORVANTP ntp;
    memset(&ntp, 0x55, sizeof(ntp));
    if (ORVANtpGet(&ntp) == 1) {
        if (ntp.fNtpClient > 1 || ntp.fNtpServer > 1 || memchr(ntp.szServer, 0, sizeof(ntp.szServer)) == nullptr ||
            memchr(ntp.szPeriod, 0, sizeof(ntp.szPeriod)) == nullptr ||
            memchr(ntp.szServerBackup, 0, sizeof(ntp.szServerBackup)) == nullptr) {
            abort();
        }
    }
    // The size counts the value's bytes; a value holding a NUL byte reads
    // back as the shorter string, never a longer one.
    int cbNeeded = 0;
    char szZone[300];
    if (ORVAZoneGet(nullptr, 0, &cbNeeded) == 0 &&
        (cbNeeded < 1 || ORVAZoneGet(szZone, sizeof(szZone), &cbNeeded) != 0 ||
         strnlen(szZone, sizeof(szZone)) + 1 > static_cast<size_t>(cbNeeded))) {
        abort();
    }
    return 0;
}
