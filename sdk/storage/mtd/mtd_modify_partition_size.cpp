/*
 * Asks the kernel to give a partition a new start and size through the private resize request.
 * Neither value is checked here; a refusal by the kernel comes back as -1.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "mtd_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAMTDModifyPartitionSize(const char *szDevice, uint32_t start, uint32_t size)
{
    if (szDevice == nullptr) {
        MTD_LOG("parameter error");
        return -1;
    }
    int fd = open(szDevice, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        MTD_LOG("fail to open mtd device %s, errno = %d", szDevice, errno);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    // The initializer is positional and relies on start coming before size.
    MTD_RESIZE resize = {start, size};
    if (ioctl(fd, ORVA_MTD_IOC_RESIZE, &resize) != 0) {
        syslog(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevice, errno);
        return -1;
    }
    return 0;
}
