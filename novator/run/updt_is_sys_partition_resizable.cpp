/*
 * Tells whether partition 1 may be grown, from where partition 3 starts and whether partition 1
 * has a known older size. A failed lookup also gives 0, so callers then keep the present size.
 */
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/model.h"

extern "C" int UPDTIsSysPartitionResizable(int64_t cSectorsPart1)
{
    uint64_t start = 0;
    uint32_t type = 0;
    if (RCPartitionConfigs(3, "/dev/hda", &start, &type) < 0) {
        ORVA_LOG("RCPartitionConfigs(/dev/hda3) failed");
        return 0;
    }
    if (start <= 1333331) {
        ORVA_LOG("System Partition is not resizeable. (%llu)", static_cast<unsigned long long>(start));
        return 0;
    }
    // The partition 1 sizes of the two older layouts.
    return cSectorsPart1 == 273042 || cSectorsPart1 == 530082 ? 1 : 0;
}
