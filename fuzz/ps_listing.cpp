// The process listing ("ps -Iwww" output) as the process search reads it.
// Input: a selector byte, the name searched for, a line feed, then the
// listing the stand-in "/bin/ps" prints. The search is checked against a
// plain model: lines holding the name, but no search for it by grep, each
// giving its first number.
#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/proc.h"

namespace {

const char kListing[] = "/tmp/ps.listing";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    const char kScript[] = "#!/bin/sh\nexec /bin/cat /tmp/ps.listing\n";
    orvafuzz::WriteWhole("/bin/ps", kScript, sizeof(kScript) - 1);
    chmod("/bin/ps", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const std::string name = in.Text();
    const std::string listing = orvafuzz::CText(in.Rest());
    orvafuzz::WriteWhole(kListing, listing.data(), listing.size());

    std::vector<int32_t> expected;
    bool fRunning = false;  // the running test passes over every grep line
    for (size_t b = 0; !name.empty() && b < listing.size();) {
        size_t e = listing.find('\n', b);
        e = e == std::string::npos ? listing.size() : e;
        const std::string line = listing.substr(b, e - b);
        b = e + 1;
        fRunning = fRunning || (line.find(name) != std::string::npos && line.find("grep") == std::string::npos);
        if (line.find(name) == std::string::npos || line.find("grep " + name) != std::string::npos ||
            line.find("grep '" + name + "'") != std::string::npos) {
            continue;
        }
        size_t i = 0;
        while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) {
            i++;
        }
        long long pid = 0;
        for (; i < line.size() && isdigit(static_cast<unsigned char>(line[i])) && pid <= INT_MAX; i++) {
            pid = pid * 10 + (line[i] - '0');
        }
        expected.push_back(pid > INT_MAX ? 0 : static_cast<int32_t>(pid));
    }

    const int cPids = sel % 8;
    int32_t rgPids[8];
    const int n = OLIBCProcPs(name.c_str(), rgPids, cPids);
    if (name.empty()) {
        if (n != -1) {
            abort();  // an empty name would match every process
        }
        return 0;
    }
    if (n != static_cast<int>(expected.size())) {
        abort();
    }
    for (int i = 0; i < n && i < cPids; i++) {
        if (rgPids[i] != expected[static_cast<size_t>(i)]) {
            abort();
        }
    }
    if (OLIBCProcIsRunning(name.c_str()) != (fRunning ? 1 : 0)) {
        abort();
    }
    return 0;
}
