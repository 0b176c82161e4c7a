/*
 * Gives the size in MiB of a device named without "/dev/". The output is zeroed before the device
 * is opened, so a failed open or size request leaves 0 there.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "disk_internal.h"
#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskUSBGetInfo(const char *szName, uint64_t *pullMiB)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szName && nullptr != pullMiB, -1);
    *pullMiB = 0;
    char szPath[128];
    int cb = snprintf(szPath, sizeof(szPath), "/dev/%s", szName);
    // Names of up to 122 characters fit; a cut path could name another device.
    ORVA_CHECK_ARG_QUIET(0 <= cb && cb < static_cast<int>(sizeof(szPath)), -1);
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_ERR_SET(kDiskErrIo);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    uint64_t cbSize = 0;
    // Whole MiB are kept, so 2097151 bytes give 1.
    if (ioctl(fd, BLKGETSIZE64, &cbSize) != 0) {
        ORVA_ERR_SET(kDiskErrIo);
        return -1;
    }
    *pullMiB = cbSize >> 20;
    return 0;
}
