/*
 * Joins a disk name, without its leading "/dev/", and a partition number: "/dev/sda" and 3 give
 * "sda3".
 */
#include <stdio.h>
#include <string.h>

#include "disk_internal.h"
#include "orva/disk.h"
#include "orva/errcheck.h"

namespace {
// With ten digits and the terminator this makes 42 bytes, which fits the 48-byte name buffer of
// ORVADiskDevicePartitionPathGet.
constexpr size_t kDiskNameMax = 31;
}  // namespace

extern "C" int ORVADiskDevicePartitionNameGet(const char *szDiskPath, int partitionNum, char *szPartName,
                                              int cbPartName)
{
    if (szDiskPath == nullptr || partitionNum < 1 || szPartName == nullptr || cbPartName < 1) {
        ORVA_LOG("out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    const char *szDisk = ORVADiskIStripDev(szDiskPath);
    if (strlen(szDisk) > kDiskNameMax) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // Only the first eight characters are compared, so "orvaboot1" is refused too.
    if (strncmp(szDisk, "orvaboot", 8) == 0) {
        ORVA_LOG("we don't generate orvaboot partition name here");
        return -1;
    }
    int cb = snprintf(szPartName, static_cast<size_t>(cbPartName), "%s%d", szDisk, partitionNum);
    // snprintf returns the length the whole name needs, which shows when it was cut.
    if (cb < 0 || cb >= cbPartName) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    return 0;
}
