/*
 * Sends one flash directory entry to the kernel over a read-write descriptor. The name is
 * terminated in a local copy, so the caller's entry stays unchanged.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "mtd_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAMTDModifyFISEntry(const char *szDevice, const MTD_FIS_ENTRY *pEntry)
{
    if (szDevice == nullptr || pEntry == nullptr) {
        MTD_LOG("parameter error");
        return -1;
    }
    // The kernel takes the name as a C string: a full field is cut to 15 characters.
    MTD_FIS_ENTRY entry = *pEntry;
    entry.name[sizeof(entry.name) - 1] = '\0';
    int fd = open(szDevice, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        MTD_LOG("fail to open mtd device %s, errno = %d", szDevice, errno);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    // The request number encodes the size of MTD_FIS_ENTRY, so changing that structure would also
    // change the request the kernel sees.
    if (ioctl(fd, ORVA_MTD_IOC_FIS_ENTRY, &entry) != 0) {
        syslog(LOG_ERR, "%s: Failed to set the mtd info of %s by ioctl, errno = %d\n", __func__, szDevice, errno);
        return -1;
    }
    return 0;
}
