#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskTemperatureGet(const char *szPath)
{
    if (szPath == nullptr || ORVADiskTemperatureIsSupported() == 0) {
        return -1;
    }
    // The temperature is a SMART attribute of the disk. This system has no
    // SMART reader yet, so every disk answers as one whose SMART values
    // cannot be read.
    ORVA_LOG("read value %s fail", szPath);
    return -1;
}
