// The schedule functions over the system crontab as it may stand: read a
// command's schedule, write one, remove one, replace a line. Input: a
// selector byte, the schedule's fields (day mask, start, interval, end,
// minute), the command, a line feed, the new line, a line feed, then the
// crontab. A schedule read ends in its record; a schedule reported written
// is in the file as a line that reads back as that schedule; a line
// reported set is in the file. No change takes or alters a line in the "@"
// forms: it has no five time fields, so it is no command's timed line.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/crontab.h"
#include "sdk/net/crontab/crontab_internal.h"

namespace {

std::string Contents()
{
    return orvafuzz::ReadWhole(ORVA_CRONTAB_FILE);
}

std::string Trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Whether a line of the crontab reads back as the schedule (the command
// without its outer blanks; one holding "%" is written escaped for cron, so
// only its schedule is compared).
bool HasSchedule(const ORVASCHEDULE &want)
{
    const bool fPercent = strchr(want.szCmd, '%') != nullptr;
    // Only the seven day bits are written; a higher one is not kept.
    std::istringstream lines(Contents());
    for (std::string line; std::getline(lines, line);) {
        ORVASCHEDULE s;
        memset(&s, 0, sizeof(s));
        if (orva::crontab::ParseLine(line.c_str(), &s) == 1 && (fPercent || Trim(s.szCmd) == Trim(want.szCmd)) &&
            s.minute == want.minute && s.hourStart == want.hourStart &&
            s.wdayMask == (want.wdayMask & 0x7Fu)) {
            return true;
        }
    }
    return false;
}

// The lines whose first word starts with "@".
std::vector<std::string> AtLines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t b = line.find_first_not_of(" \t");
        if (b != std::string::npos && line[b] == '@') {
            out.push_back(line);
        }
    }
    return out;
}

size_t CountLine(const std::string &text, const std::string &line)
{
    std::string all = "\n" + text;
    if (all.back() != '\n') {
        all += '\n';
    }
    size_t n = 0;
    for (size_t pos = all.find("\n" + line + "\n"); pos != std::string::npos;
         pos = all.find("\n" + line + "\n", pos + 1)) {
        n++;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    ORVASCHEDULE sched;
    memset(&sched, 0, sizeof(sched));
    sched.wdayMask = in.Byte();
    sched.hourStart = in.Byte() % 26;
    sched.hourInterval = in.Byte() % 26;
    sched.hourEnd = in.Byte() % 26;
    sched.minute = in.Byte() % 62;
    const std::string cmd = in.Text();
    const std::string newLine = in.Text();
    const std::string crontab = in.Rest();
    orvafuzz::WriteWhole(ORVA_CRONTAB_FILE, crontab.data(), crontab.size());
    snprintf(sched.szCmd, sizeof(sched.szCmd), "%s", cmd.c_str());

    switch (sel % 4) {
    case 0: {
        ORVASCHEDULE s;
        memset(&s, 0xA5, sizeof(s));
        // The minute is read as the line has it, in range or not.
        if (ORVAScheduleGet(cmd.c_str(), &s) == 1 &&
            (strnlen(s.szCmd, sizeof(s.szCmd)) >= sizeof(s.szCmd) || (s.wdayMask & ~0x7Fu) != 0)) {
            abort();
        }
        break;
    }
    case 1:
        if (ORVAScheduleSetNoHup(&sched, (sel >> 2) & 1) == 0 && !HasSchedule(sched)) {
            abort();  // written, yet not in the file
        }
        break;
    case 2:
        ORVAScheduleRemove(cmd.c_str());
        break;
    default:
        if (ORVACrontabUpdate(cmd.c_str(), (sel & 4) ? nullptr : newLine.c_str(), 0) == 0 && (sel & 4) == 0 &&
            ("\n" + Contents()).find("\n" + newLine + "\n") == std::string::npos) {
            abort();  // set, yet not in the file
        }
        break;
    }
    const std::string after = Contents();
    for (const std::string &line : AtLines(crontab)) {
        if (CountLine(after, line) < CountLine(crontab, line)) {
            abort();  // an "@" line taken for a timed one
        }
    }
    return 0;
}
