/*
 * Reads a block device's size in 512-byte sectors, with 0 standing for any failure.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "snaporigin_internal.h"

extern "C" int64_t ORVASpaceSnapshotOriginSizeGet(const char *szDevice)
{
    if (szDevice == nullptr) {
        return 0;
    }
    int fd = open(szDevice, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    int64_t sectors = 0;
    uint64_t cb = 0;
    unsigned long cSectors = 0;
    // This request answers in bytes, so 1073741824 becomes 2097152 sectors; the fallback already
    // counts 512-byte sectors and needs no division.
    if (ioctl(fd, BLKGETSIZE64, &cb) == 0 && cb != 0) {
        sectors = static_cast<int64_t>(cb / 512);
    } else if (ioctl(fd, BLKGETSIZE, &cSectors) == 0) {
        sectors = static_cast<int64_t>(cSectors);
    }
    close(fd);
    return sectors;
}
