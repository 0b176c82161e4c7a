/*
 * Tells whether a disk answers behind a device node. A failed open or size request counts as
 * absent (0); -1 is kept for a null path.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskIsExist(const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szPath, -1);
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENXIO) {
            ORVA_LOG("Failed to open %s, errno=%m", szPath);
        }
        return 0;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    uint64_t cbSize = 0;
    // A regular file opens as well but refuses this request, so it is not taken for a disk.
    if (ioctl(fd, BLKGETSIZE64, &cbSize) != 0) {
        ORVA_LOG("Failed to ioctl %s, errno=%m", szPath);
        return 0;
    }
    return 1;
}
