/*
 * Writes the fixed path "/dev/hda3" into the caller's buffer without looking at any device.
 */
#include <stdio.h>

#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath)
{
    if (szDevPath == nullptr || cbDevPath < 1) {
        ORVA_LOG("out put szDevPath can not be NULL and path length can't be zero");
        return -1;
    }
    int cb = snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s/%sa3", "/dev", "hd");
    // The path needs ten bytes with its terminator; a smaller buffer is left with cut text.
    if (cb < 0 || cb >= cbDevPath) {
        ORVA_LOG("out put szDevPath can not be NULL and path length can't be zero");
        return -1;
    }
    return 0;
}
