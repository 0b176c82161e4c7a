// The stand-in kernel's time zone calls (fakekernel/fk_tz_state.h) and the
// zone folder of the appliance laid out from Debian's tzdata.
#ifndef ORVA_TEST_TZ_HARNESS_H
#define ORVA_TEST_TZ_HARNESS_H

#include <string>
#include <vector>

namespace orvatest {

struct TzCall {
    bool fTime;        // a time was passed
    int minutesWest;
    int dst;
};

// The settimeofday calls of every process of the root, in order.
std::vector<TzCall> SetTimeOfDayCalls();
// From now on settimeofday fails with err (0: succeeds).
void SetTimeOfDayErrno(int err);
// Lays "/usr/share/zoneinfo/Timezone/" with copies of the given tzdata zones
// (files, or folders copied whole) and tzdata's "UTC" link, and writes
// "tzlist" from the last line of each zone file (the zone text every TZif
// v2+ file ends with). Zones named in skipList are left out of "tzlist".
void LayZoneFolder(const std::vector<std::string> &zones, const std::vector<std::string> &skipList = {});
// The POSIX zone text at the end of a TZif file.
std::string ZoneTextOf(const std::string &path);

}  // namespace orvatest

#endif
