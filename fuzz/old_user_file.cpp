// The old user file read into the application-privilege file. Input: the
// old user file. Every line written names a user of the input, in the
// input's order; a failed step leaves the privilege file as it was.
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "novator/steps.h"
#include "novator/updt.h"

namespace {

const char kOld[] = "/etc/orvauser.conf";
const char kNew[] = "/etc/orvaappprivilege.conf";
const char kBefore[] = "before:ORVA.FTP\n";

std::string Read(const char *szPath)
{
    std::ifstream f(szPath, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The name of each line: up to its first ":", as the C functions see it.
std::vector<std::string> Names(const std::string &text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = orvafuzz::CText(line);
        names.push_back(line.substr(0, line.find(':')));
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::WriteWhole(kOld, pData, cb);
    orvafuzz::WriteWhole(kNew, kBefore, strlen(kBefore));
    const int ret = UpdateOrvaUserAppPrivilegeInit();
    const std::string written = Read(kNew);
    if (ret != 0) {
        if (written != kBefore) {
            abort();
        }
        return 0;
    }
    const std::vector<std::string> in = Names(std::string(reinterpret_cast<const char *>(pData), cb));
    size_t i = 0;
    for (const std::string &name : Names(written)) {
        while (i < in.size() && in[i] != name) {
            i++;
        }
        if (i == in.size()) {
            abort();
        }
        i++;
    }
    return 0;
}
