// An old build's power-on date value ("hour:minute,d0,...,d6") as the
// power-schedule step reads it. Input: the value. What it gives must be a
// valid schedule entry that reads back from the schedule file, and where no
// number can overflow it must agree with what "%d" reads.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "novator/lib/system/system_internal.h"
#include "novator/updt.h"
#include "orva/power.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

namespace {

bool LongDigitRun(const std::string &s)
{
    size_t run = 0;
    for (char c : s) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run > 9) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const std::string date = orvafuzz::CText(in.Rest());
    POWER_SCHED_ENTRY entry = {1, 0, 0, 0};
    const int ret = UPDTPowerOnDateParse(date.c_str(), &entry);
    if (ret == 0 && (entry.hour > 23 || entry.minute > 59 || entry.days > 0x7F || entry.enabled != 1)) {
        abort();
    }
    if (!LongDigitRun(date)) {
        int v[9];
        const bool fNine = sscanf(date.c_str(), "%d:%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                  &v[6], &v[7], &v[8]) == 9;
        if (fNine != (ret == 0)) {
            abort();
        }
        if (fNine) {
            uint8_t days = 0;
            for (int k = 0; k < 7; ++k) {
                days = static_cast<uint8_t>(days | (v[2 + k] != 0 ? 1u << k : 0u));
            }
            if (entry.hour != (v[0] < 0 || v[0] > 23 ? 0 : v[0]) || entry.minute != (v[1] < 0 || v[1] > 59 ? 0 : v[1]) ||
                entry.days != days) {
                abort();
            }
        }
    }
    if (ret == 0) {
        POWER_SCHED_ENTRY back[2];
        if (ORVAPowerScheduleSet(ORVA_POWER_SCHED_ON, 1, &entry) < 0 || ORVAPowerScheduleGet(ORVA_POWER_SCHED_ON, 2, back) != 1 ||
            memcmp(&back[0], &entry, sizeof(entry)) != 0) {
            abort();
        }
    }
    return 0;
}
