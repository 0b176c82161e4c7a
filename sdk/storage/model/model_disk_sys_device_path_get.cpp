/*
 * Builds the fixed path "/dev/hda1" in the caller's buffer, which needs 10 bytes to hold it with
 * its terminator.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/model.h"

extern "C" int ORVADiskSysDevicePathGet(char *szDevPath, size_t cbDevPath)
{
    if (szDevPath == nullptr || cbDevPath == 0) {
        ORVA_LOG("out put szDevPath can not be NULL and path length can't be zero");
        return -1;
    }
    snprintf(szDevPath, cbDevPath, "%s/%sa1", "/dev", "hd");
    return 0;
}
