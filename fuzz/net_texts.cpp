// Network texts read from outside: dotted IPv4 texts, the name lookup's
// answer lines, and the interface table ("/proc/net/dev" form). Input: a
// selector byte, a text ended by a line feed, then the lookup output or
// the table.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/network.h"
#include "sdk/net/net/net_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string text = in.Text('\n');
    std::string rest = in.Rest();

    // Only the first 31 characters count; four parts within a byte each
    // read back from their own dotted text.
    int32_t rgParts[4] = {0, 0, 0, 0};
    int n = ORVANetSepIP(text.c_str(), rgParts);
    int32_t rgCut[4] = {0, 0, 0, 0};
    if (n < 0 || n > 4 || ORVANetSepIP(text.substr(0, 31).c_str(), rgCut) != n ||
        (n == 4 && memcmp(rgParts, rgCut, sizeof(rgParts)) != 0)) {
        abort();
    }
    if (n == 4 && rgParts[0] >= 0 && rgParts[0] <= 255 && rgParts[1] >= 0 && rgParts[1] <= 255 &&
        rgParts[2] >= 0 && rgParts[2] <= 255 && rgParts[3] >= 0 && rgParts[3] <= 255) {
        char szBack[32];
        snprintf(szBack, sizeof(szBack), "%d.%d.%d.%d", rgParts[0], rgParts[1], rgParts[2], rgParts[3]);
        int32_t rgBack[4];
        if (ORVANetSepIP(szBack, rgBack) != 4 || memcmp(rgParts, rgBack, sizeof(rgParts)) != 0) {
            abort();
        }
    }
    if (ORVANetIsIPAddr(text.c_str()) == 1 && n != 4) {
        abort();
    }

    // Answers: at most nMax words of the output, each at most 31 characters.
    const size_t nMax = sel & 7;
    std::vector<std::string> vAnswers = orva::NetNmbAnswers(rest, text.c_str(), nMax);
    if (vAnswers.size() > nMax) {
        abort();
    }
    for (const std::string &a : vAnswers) {
        if (a.size() > 31 || rest.find(a) == std::string::npos) {
            abort();
        }
    }

    // Interface names (an empty one only fails its request later): short
    // enough for a request, none a monitor, at most 32, each from the table.
    FILE *fp = fmemopen(rest.data(), rest.size(), "r");
    if (fp == nullptr) {
        return 0;
    }
    std::vector<std::string> vNames;
    if (orva::NetDevNamesRead(fp, &vNames)) {
        if (vNames.size() > 32) {
            abort();
        }
        for (const std::string &name : vNames) {
            if (name.size() >= 16 || name.find("mon.") != std::string::npos ||
                rest.find(name) == std::string::npos) {
                abort();
            }
        }
    }
    fclose(fp);
    return 0;
}
