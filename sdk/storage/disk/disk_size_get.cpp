/*
 * Gives a block device's size in 512-byte sectors. It returns 1 with the size, 0 when the node has
 * no disk and -1 on failure; only 1 means that *pullSectors was written.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "disk_internal.h"
#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskSizeGet(const char *szPath, uint64_t *pullSectors)
{
    if (szPath == nullptr || pullSectors == nullptr) {
        ORVA_LOG("bad paramters");
        return -1;
    }
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A node with no disk behind it.
        if (errno == ENXIO) {
            return 0;
        }
        ORVA_LOG("Failed to open %s, errno=%m", szPath);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    uint64_t cbSize = 0;
    // The kernel answers in bytes, whatever the disk's own sector size: 1048576 bytes become 2048
    // sectors.
    if (ioctl(fd, BLKGETSIZE64, &cbSize) != 0) {
        ORVA_LOG("Failed to ioctl %s, errno=%m", szPath);
        return -1;
    }
    *pullSectors = cbSize / kDiskSectorSize;
    return 1;
}
