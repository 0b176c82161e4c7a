// A plugin's answer to the version handshake, as its first line is read.
// Input: the answer.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz_support.h"
#include "sdk/net/plugin/plugin_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const std::string answer = in.Text('\n');
    int major = -7;
    int minor = -7;
    const int n = orva::PluginVersionParse(answer.c_str(), &major, &minor);
    if (n < 0 || n > 2 || (n < 2 && minor != -7) || (n == 0 && major != -7)) {
        abort();
    }
    // Two numbers read are what "%d.%d" reads from the same text.
    if (n == 2) {
        int scanMajor = 0;
        int scanMinor = 0;
        if (sscanf(answer.c_str(), "%d.%d", &scanMajor, &scanMinor) != 2 || scanMajor != major ||
            scanMinor != minor) {
            abort();
        }
        char szBack[32];
        snprintf(szBack, sizeof(szBack), "%d.%d", major, minor);
        int backMajor = 0;
        int backMinor = 0;
        if (orva::PluginVersionParse(szBack, &backMajor, &backMinor) != 2 || backMajor != major ||
            backMinor != minor) {
            abort();
        }
    }
    return 0;
}
