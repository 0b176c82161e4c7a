// The power schedule file "/etc/power_sched.conf" as the reader and the
// writer (which keeps the other section) parse it. Input: a selector byte,
// then the file's content.
#include <stdlib.h>

#include "fuzz_support.h"
#include "orva/power.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string content = in.Rest();
    orvafuzz::WriteWhole("/etc/power_sched.conf", content.data(), content.size());

    int iSection = sel & 1;
    int cMax = (sel >> 1) & 0x3F;
    POWER_SCHED_ENTRY rgEntries[64];
    int n = ORVAPowerScheduleGet(iSection, cMax, rgEntries);
    if (n > cMax) {
        abort();
    }
    if (sel & 0x80) {
        // A rewrite keeps the other section as read; it must read back.
        POWER_SCHED_ENTRY entry = {1, 0x7F, 23, 59};
        if (ORVAPowerScheduleSet(iSection, 1, &entry) >= 0 && ORVAPowerScheduleGet(iSection, 64, rgEntries) != 1) {
            abort();
        }
    }
    return 0;
}
