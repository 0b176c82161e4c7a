// The level codes of md level numbers and of the examine report's names.
#include <string.h>

#include "raid_internal.h"

namespace {

struct RaidLevel {
    // ORVARaidListSearch also tests this code against a mask of several levels.
    uint32_t code;
    int mdLevel;
    const char *szName;
};

// Searched row by row, as md's number for linear is -1 and cannot be an index: 6 finds the raid6
// row, 4 finds none and gives 0.
constexpr RaidLevel kRaidLevels[] = {
    {ORVA_RAID_LEVEL_0, 0, "raid0"},   {ORVA_RAID_LEVEL_1, 1, "raid1"},
    {ORVA_RAID_LEVEL_5, 5, "raid5"},   {ORVA_RAID_LEVEL_6, 6, "raid6"},
    {ORVA_RAID_LEVEL_10, 10, "raid10"}, {ORVA_RAID_LEVEL_LINEAR, -1, "linear"},
};

}  // namespace

uint32_t ORVARaidILevelFromMd(int mdLevel)
{
    for (const RaidLevel &l : kRaidLevels) {
        if (l.mdLevel == mdLevel) {
            return l.code;
        }
    }
    return 0;
}

uint32_t ORVARaidILevelFromName(const char *szName)
{
    if (szName != nullptr) {
        for (const RaidLevel &l : kRaidLevels) {
            // The match is exact, case included: "RAID1" ends up as RAID 5.
            if (strcmp(l.szName, szName) == 0) {
                return l.code;
            }
        }
    }
    return ORVA_RAID_LEVEL_5;
}
