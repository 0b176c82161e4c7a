/*
 * Copies a path and cuts it at its first digit, so "/dev/sda12" becomes "/dev/sda".
 */
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath)
{
    if (szPartPath == nullptr || szDiskPath == nullptr || cbDiskPath < 1) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    size_t cbPath = strlen(szPartPath);
    // The whole path is copied before the cut: "/dev/sda1" needs 10 bytes although its result
    // takes 9.
    if (static_cast<size_t>(cbDiskPath) < cbPath + 1) {
        ORVA_LOG("buffer size of szDiskPath should be longer than string length of szPartPath");
        return -1;
    }
    memcpy(szDiskPath, szPartPath, cbPath + 1);
    szDiskPath[strcspn(szDiskPath, "0123456789")] = '\0';
    return 0;
}
