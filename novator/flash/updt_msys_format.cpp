/*
 * Wipes the single-device flash and lays out its partitions anew, with two driver requests on one
 * descriptor.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "flash_internal.h"
#include "orva/errcheck.h"

extern "C" int UPDTMSysFormat(const uint32_t *pUnits, int nParts)
{
    // The count must be exact because the memcpy below reads that many values from pUnits.
    if (pUnits == nullptr || nParts != UPDT_MSYS_PARTS) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    int fd = open(UPDT_MSYS_DEVICE, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        UPDT_FUNC_LOG("fail to open /dev/mtd0, errno = %d", errno);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    uint32_t units = UPDT_MSYS_UNITS;
    // The driver takes a partition request only after a format; a failure past this point leaves
    // the old contents gone.
    if (ioctl(fd, UPDT_MSYS_FORMAT, &units) < 0) {
        UPDT_FUNC_LOG("failed to format, errno = %d", errno);
        return -1;
    }
    UPDTMSYSPARTUNITS parts;
    memcpy(parts.units, pUnits, sizeof(parts.units));
    if (ioctl(fd, UPDT_MSYS_PARTITION, &parts) < 0) {
        UPDT_FUNC_LOG("failed to partition, errno = %d", errno);
        return -1;
    }
    return 0;
}
