#include "orva/service_data.h"

extern "C" int ORVAFSTypeInMask(int fsType, uint32_t mask)
{
    if (mask == 0) {
        return 0;
    }
    // Types 0 to 6 of the file-system probe; -1 is an unmounted volume.
    if (fsType < 0 || fsType > 6) {
        return -1;
    }
    return (mask & (1u << fsType)) != 0 ? 1 : 0;
}
