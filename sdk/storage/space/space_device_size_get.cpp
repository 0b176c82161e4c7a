/*
 * Reads the size of a block device in bytes through the BLKGETSIZE64 ioctl. The output is written
 * on success alone. Bad arguments and a failed open also set an error code, while a failed ioctl
 * is logged.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceDeviceSizeGet(const char *szPath, uint64_t *pullSize)
{
    if (szPath == nullptr || pullSize == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    uint64_t ullSize = 0;
    if (ioctl(fd, BLKGETSIZE64, &ullSize) != 0) {
        ORVA_LOG("Failed to get size of device : %s , errno = %m", szPath);
        return -1;
    }
    *pullSize = ullSize;
    return 0;
}
