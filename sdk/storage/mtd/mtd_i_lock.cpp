#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "mtd_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAMTDILock(const char *szDevice, int fLock)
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
    struct mtd_info_user info = {};
    if (ioctl(fd, MEMGETINFO, &info) != 0) {
        MTD_LOG("Could not get MTD device info for %s, errno = %d", szDevice, errno);
        return -1;
    }
    struct erase_info_user range = {0, info.size};
    if (ioctl(fd, fLock == 1 ? MEMLOCK : MEMUNLOCK, &range) != 0) {
        syslog(LOG_ERR, "Could not lock/unlock MTD device: %s, errno = %d\n", szDevice, errno);
        return -1;
    }
    return 0;
}
