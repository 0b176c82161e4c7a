// Stand-in of the high-availability library
// ("/usr/orva/orvaha/lib/liborvaha.so"): logs each call with its arguments
// to "/.sandbox/ha.log" and answers from "/.sandbox/ha.fixture", lines of
// blank-separated words:
//   drbd <device>       (the replica device ORVADrbdNameGet gives)
//   fail <symbol>       (that symbol answers -1)
// HA_OMIT_<symbol> builds a variant without that symbol.
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "orva/ha.h"

namespace {

// The second word of the first line whose first words are kind and, when
// given, first; "" when none.
bool Has(const std::string &kind, const std::string &first, std::string *pRest = nullptr)
{
    std::ifstream in("/.sandbox/ha.fixture");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string k, w;
        words >> k >> w;
        if (k == kind && (first.empty() || w == first)) {
            if (pRest != nullptr) {
                *pRest = w;
            }
            return true;
        }
    }
    return false;
}

void Log(const std::string &line)
{
    std::ofstream("/.sandbox/ha.log", std::ios::app) << line << "\n";
}

std::string S(const char *sz)
{
    return sz != nullptr ? sz : "(null)";
}

}  // namespace

extern "C" {

#ifndef HA_OMIT_HAEnvPathInit
int HAEnvPathInit(void)
{
    Log("HAEnvPathInit");
    return Has("fail", "HAEnvPathInit") ? -1 : 0;
}
#endif

#ifndef HA_OMIT_ORVADrbdNameGet
int ORVADrbdNameGet(const char *szSpacePath, char *szOut, int cbOut)
{
    Log("ORVADrbdNameGet " + S(szSpacePath) + " " + std::to_string(cbOut));
    if (Has("fail", "ORVADrbdNameGet")) {
        return -1;
    }
    std::string dev = "/dev/drbd0";
    Has("drbd", "", &dev);
    snprintf(szOut, cbOut, "%s", dev.c_str());
    return 0;
}
#endif

#ifndef HA_OMIT_ORVAHASpaceCreate
int ORVAHASpaceCreate(const char *szSpacePath, const char *szDevice)
{
    Log("ORVAHASpaceCreate " + S(szSpacePath) + " " + S(szDevice));
    return Has("fail", "ORVAHASpaceCreate") ? -1 : 0;
}
#endif

#ifndef HA_OMIT_ORVAHASpaceDelete
int ORVAHASpaceDelete(const char *szSpacePath)
{
    Log("ORVAHASpaceDelete " + S(szSpacePath));
    return Has("fail", "ORVAHASpaceDelete") ? -1 : 0;
}
#endif

}  // extern "C"
