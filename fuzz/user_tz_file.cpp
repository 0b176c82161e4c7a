// "/etc/TZ" as `ORVAUserCheckExpired` reads it into the process's TZ on every
// call: the zone text must end with a newline within 128 bytes; otherwise the
// old TZ stays. Input: two bytes of the expiry day, then the file's bytes.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "fuzz_support.h"
#include "orva/user.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const int32_t dayHigh = in.Byte();
    const int32_t day = (dayHigh << 8) | in.Byte();
    const std::string file = in.Rest();
    orvafuzz::WriteWhole("/etc/TZ", file.data(), file.size());
    if (setenv("TZ", "UTC0", 1) != 0) {
        abort();
    }
    const int ret = ORVAUserCheckExpired(day);
    if (ret != 0 && ret != 1) {
        abort();
    }
    // What was read: at most 128 bytes, taken when the last one is a newline.
    const std::string head = file.substr(0, 128);
    const char *szTZ = getenv("TZ");
    const std::string want =
        !head.empty() && head.back() == '\n' ? orvafuzz::CText(head.substr(0, head.size() - 1)) : "UTC0";
    if (szTZ == nullptr || want != szTZ) {
        abort();
    }
    return 0;
}
