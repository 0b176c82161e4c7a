/*
 * Puts "/dev/" before the name built by ORVADiskDevicePartitionNameGet, which also checks the disk
 * path and the number.
 */
#include <stdio.h>

#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskDevicePartitionPathGet(const char *szDiskPath, int partitionNum, char *szPartPath,
                                              int cbPartPath)
{
    if (szPartPath == nullptr || cbPartPath < 1) {
        ORVA_LOG("out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    char szName[48];
    if (ORVADiskDevicePartitionNameGet(szDiskPath, partitionNum, szName, sizeof(szName)) < 0) {
        ORVA_LOG("fail to get device partition name");
        return -1;
    }
    int cb = snprintf(szPartPath, static_cast<size_t>(cbPartPath), "%s/%s", "/dev", szName);
    // "/dev/sda1" has nine characters, so a 9-byte buffer fails here and a 10-byte one is enough.
    if (cb < 0 || cb >= cbPartPath) {
        ORVA_LOG("fail to get device partition name");
        return -1;
    }
    return 0;
}
