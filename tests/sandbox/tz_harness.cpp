#include "sandbox/tz_harness.h"

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../fakekernel/fk_tz_state.h"
#include "sandbox/harness.h"

namespace orvatest {

std::vector<TzCall> SetTimeOfDayCalls()
{
    std::vector<TzCall> calls;
    std::ifstream in(FK_TZ_RECORD_PATH);
    int fTime = 0;
    TzCall call;
    // Each record is three integers; a missing file gives an empty list, and an incomplete last
    // record is dropped.
    while (in >> fTime >> call.minutesWest >> call.dst) {
        call.fTime = fTime != 0;
        calls.push_back(call);
    }
    return calls;
}

void SetTimeOfDayErrno(int err)
{
    WriteFile(FK_TZ_ERRNO_PATH, std::to_string(err));
}

std::string ZoneTextOf(const std::string &path)
{
    std::string content = ReadFile(path);
    // The file ends "\n<text>\n".
    if (content.size() < 2 || content.back() != '\n') {
        return "";
    }
    // The search starts before the final newline. For "\nUTC0\n" (6 bytes) it starts at index 4
    // and finds 0, so 4 characters from index 1 give "UTC0".
    size_t start = content.rfind('\n', content.size() - 2);
    return start == std::string::npos ? "" : content.substr(start + 1, content.size() - start - 2);
}

void LayZoneFolder(const std::vector<std::string> &zones, const std::vector<std::string> &skipList)
{
    const std::string dir = "/usr/share/zoneinfo/Timezone/";
    MkdirP(dir);
    std::string list;
    for (const std::string &zone : zones) {
        const std::string src = "/usr/share/zoneinfo/" + zone;
        const std::string dst = dir + zone;
        MkdirP(dst.substr(0, dst.rfind('/')));
        ASSERT_EQ(RunProgram({"/bin/cp", "-a", src, dst}), 0) << src;
        // The "/." suffix resolves only for a folder, which gets no list entry, nor do the zones
        // in it.
        if (access((dst + "/.").c_str(), F_OK) == 0) {
            continue;  // a folder
        }
        bool fSkip = false;
        for (const std::string &s : skipList) {
            fSkip |= s == zone;
        }
        if (!fSkip) {
            list += zone + "=" + ZoneTextOf(dst) + "\n";
        }
    }
    // tzdata's "UTC" is a link (to "Etc/UTC").
    ASSERT_EQ(RunProgram({"/bin/cp", "-P", "/usr/share/zoneinfo/UTC", dir + "UTC"}), 0);
    WriteFile(dir + "tzlist", list);
}

}  // namespace orvatest
