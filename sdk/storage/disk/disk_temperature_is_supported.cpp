/*
 * Always answers 1, so ORVADiskTemperatureGet goes on for any path that is not null.
 */
#include "orva/disk.h"

extern "C" int ORVADiskTemperatureIsSupported(void)
{
    return 1;
}
