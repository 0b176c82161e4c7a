/*
 * Asks the kernel for the array information; ORVARaidIIoctlFail turns a failure into an error
 * code.
 */
#include <linux/major.h>
#include <sys/ioctl.h>

#include "raid_internal.h"

int ORVARaidIIoctlInfo(int fd, mdu_array_info_t *pArray)
{
    if (ioctl(fd, GET_ARRAY_INFO, pArray) == 0) {
        return 0;
    }
    return ORVARaidIIoctlFail(ORVA_SRC, __LINE__);
}
