// The crontab filter of the configuration upgrade over any system crontab:
// the fuzzer's bytes are "/etc/crontab". The step succeeds, and the file
// then holds exactly the input's lines that hold neither "vacuumdb" nor a
// match of the old clean-up command's basic regular expression (as the
// C library's matcher reads it), in order and byte for byte.
#include <regex.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/crontab.h"

namespace {

regex_t gCleanUp;

std::string Contents()
{
    return orvafuzz::ReadWhole(ORVA_CRONTAB_FILE);
}

bool Dropped(const std::string &line)
{
    if (line.find("vacuumdb") != std::string::npos) {
        return true;
    }
    regmatch_t m[1];
    m[0].rm_so = 0;
    m[0].rm_eo = static_cast<regoff_t>(line.size());
    return regexec(&gCleanUp, line.data(), 1, m, REG_STARTEND) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    if (regcomp(&gCleanUp, "/bin/rm -f /var/log/\\*.html", REG_NOSUB) != 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    const std::string input(reinterpret_cast<const char *>(pData), cb);
    orvafuzz::WriteWhole(ORVA_CRONTAB_FILE, input.data(), input.size());
    if (UpdateCrondConf() != 0) {
        abort();
    }
    std::string want;
    for (size_t at = 0; at < input.size();) {
        const size_t nl = input.find('\n', at);
        const size_t end = nl == std::string::npos ? input.size() : nl + 1;
        const std::string line = input.substr(at, end - at);
        if (!Dropped(line.back() == '\n' ? line.substr(0, line.size() - 1) : line)) {
            want += line;
        }
        at = end;
    }
    if (Contents() != want) {
        abort();
    }
    return 0;
}
