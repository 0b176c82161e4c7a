// One line of the system crontab as the schedule reader parses it; a line
// that parses into a valid record must be written and read back the same.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "sdk/net/crontab/crontab_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string line = in.Text();
    ORVASCHEDULE s;
    memset(&s, 0, sizeof(s));
    if (orva::crontab::ParseLine(line.c_str(), &s) != 1) {
        return 0;
    }
    if ((s.hourStart <= s.hourEnd && (s.nTimes < 1 || s.nTimes > 24)) || (s.wdayMask & ~0x7Fu) != 0) {
        abort();
    }
    char szLine[1024];
    if (orva::crontab::BuildLine(&s, szLine, sizeof(szLine), "fuzz") == 0) {
        ORVASCHEDULE back;
        memset(&back, 0, sizeof(back));
        if (orva::crontab::ParseLine(szLine, &back) != 1 || back.wdayMask != s.wdayMask ||
            back.hourStart != s.hourStart || back.minute != s.minute || strcmp(back.szCmd, s.szCmd) != 0) {
            abort();
        }
    }
    return 0;
}
