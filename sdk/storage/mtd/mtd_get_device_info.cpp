/*
 * Fetches the kernel's description of an MTD device through MEMGETINFO, for which a read-only
 * descriptor is enough.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "mtd_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAMTDGetDeviceInfo(const char *szDevice, struct mtd_info_user *pInfo, int cbInfo)
{
    if (szDevice == nullptr || pInfo == nullptr || cbInfo < static_cast<int>(sizeof(struct mtd_info_user))) {
        MTD_LOG("parameter error");
        return -1;
    }
    // The whole stated size is cleared, not just the structure, so cbInfo must not exceed the real
    // buffer.
    memset(pInfo, 0, static_cast<size_t>(cbInfo));
    int fd = open(szDevice, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        MTD_LOG("fail to open mtd device, errno = %d", errno);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    if (ioctl(fd, MEMGETINFO, pInfo) != 0) {
        MTD_LOG("fail to get mtd size, errno = %d", errno);
        return -1;
    }
    return 0;
}
