/*
 * Asks the kernel for the device's size in bytes, with failures going through ORVARaidIIoctlFail.
 */
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "raid_internal.h"

int ORVARaidIIoctlSize(int fd, uint64_t *pcbSize)
{
    if (ioctl(fd, BLKGETSIZE64, pcbSize) == 0) {
        return 0;
    }
    return ORVARaidIIoctlFail(ORVA_SRC, __LINE__);
}
