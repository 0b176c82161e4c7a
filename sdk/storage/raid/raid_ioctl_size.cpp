#include <errno.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

int ORVARaidIIoctlSize(int fd, uint64_t *pcbSize)
{
    if (ioctl(fd, BLKGETSIZE64, pcbSize) == 0) {
        return 0;
    }
    if (errno == ENODEV) {
        ORVA_ERR_SET(ORVA_ERR_RAID_NO_ARRAY);
        return -1;
    }
    RAID_DLOG("Failed to ioctl for raid status, errno=%m");
    int err = errno;
    ORVA_ERR_SET(ORVA_ERR_RAID_KERNEL);
    errno = err;
    return -1;
}
