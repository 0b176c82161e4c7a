/*
 * Tells how many members a level can lose: RAID 1 with 3 disks gives 2, an unknown level -1.
 */
#include "orva/raid.h"

extern "C" int ORVARaidParityDiskCount(uint32_t level, int raidDisks)
{
    switch (level) {
    case ORVA_RAID_LEVEL_0:
    case ORVA_RAID_LEVEL_LINEAR:
        return 0;
    case ORVA_RAID_LEVEL_1:
        return raidDisks - 1;
    case ORVA_RAID_LEVEL_5:
        return 1;
    case ORVA_RAID_LEVEL_6:
        return 2;
    case ORVA_RAID_LEVEL_10:
        return raidDisks / 2;
    default:
        return -1;
    }
}
