#include <errno.h>
#include <linux/major.h>
#include <sys/ioctl.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

int ORVARaidIIoctlInfo(int fd, mdu_array_info_t *pArray)
{
    if (ioctl(fd, GET_ARRAY_INFO, pArray) == 0) {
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
