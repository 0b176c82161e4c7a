/*
 * Runs one erase, lock or unlock request over an entire MTD device. The request needs an explicit
 * length, so the size is first read through the same descriptor, and nothing is issued if that
 * fails.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "mtd_internal.h"
#include "orva/errcheck.h"

int ORVAMTDIWholeRange(const char *szFunc, const char *szDevice, unsigned long request, const char *szRefused)
{
    if (szDevice == nullptr) {
        MTD_LOG_AS(szFunc, "parameter error");
        return -1;
    }
    int fd = open(szDevice, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        MTD_LOG_AS(szFunc, "fail to open mtd device %s, errno = %d", szDevice, errno);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    struct mtd_info_user info = {};
    if (ioctl(fd, MEMGETINFO, &info) != 0) {
        MTD_LOG_AS(szFunc, "Could not get MTD device info for %s, errno = %d", szDevice, errno);
        return -1;
    }
    // The range is start and length: a partition of 0x40000 bytes gives {0, 0x40000}.
    struct erase_info_user range = {0, info.size};
    if (ioctl(fd, request, &range) != 0) {
        syslog(LOG_ERR, "%s: %s, errno = %d\n", szRefused, szDevice, errno);
        return -1;
    }
    return 0;
}
