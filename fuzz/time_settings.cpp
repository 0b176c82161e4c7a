// Time settings as read from outside: a zone name (first line), checked
// before it becomes a path under the zone folder, and the appliance settings
// file (the rest) as the NTP and zone readers parse it; the same bytes as
// the NTP daemon's ntp.conf through the local-clock step: one server line
// is left (unless the preferred one is too long to carry), every line that
// is no server line and none the step drops stands, and a second run
// changes nothing.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "novator/steps.h"
#include "orva/file.h"
#include "orva/timezone.h"
#include "sdk/net/time/time_internal.h"

namespace {

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The first word, and whether "prefer" follows the address, as the daemon
// reads the line (blanks between words, "#" starts a comment).
std::string FirstWord(const std::string &line, bool *pfPrefer)
{
    std::vector<std::string> words;
    for (size_t at = 0;;) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string::npos || line[at] == '#') {
            break;
        }
        const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    *pfPrefer = words.size() > 2 && std::find(words.begin() + 2, words.end(), "prefer") != words.end();
    return words.empty() ? "" : words[0];
}

bool StepDrops(const std::string &line)
{
    bool fPrefer = false;
    const std::string c = orvafuzz::CText(line);
    return FirstWord(line, &fPrefer) == "server" || OLIBCFileLineMatch(c.c_str(), "logfile", 0) == 1 ||
           OLIBCFileLineMatch(c.c_str(), "fudge", 0) == 1 || OLIBCFileLineMatch(c.c_str(), "driftfile", 0) == 1;
}

void NtpConfStep(const std::string &conf)
{
    orvafuzz::WriteWhole(ORVA_NTP_CONF, conf.data(), conf.size());
    if (UpdateNtpConfLocalClock() != 0) {
        abort();
    }
    const std::string after = orvafuzz::ReadWhole(ORVA_NTP_CONF);
    const std::vector<std::string> before = Lines(conf);
    const std::vector<std::string> kept = Lines(after);
    size_t nServers = 0;
    bool fLongPrefer = false;
    for (const std::string &line : kept) {
        bool fPrefer = false;
        if (FirstWord(line, &fPrefer) == "server") {
            nServers++;
            fLongPrefer |= fPrefer && line.size() > 127;
        }
    }
    if (nServers != 1 && !fLongPrefer) {
        abort();
    }
    for (const std::string &line : before) {
        if (!StepDrops(line) && std::count(kept.begin(), kept.end(), line) < std::count(before.begin(), before.end(), line)) {
            abort();  // a line not the step's was taken
        }
    }
    if (UpdateNtpConfLocalClock() != 0 || orvafuzz::ReadWhole(ORVA_NTP_CONF) != after) {
        abort();  // a second run changed its own result
    }
}

}  // namespace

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
    NtpConfStep(conf);
    return 0;
}
