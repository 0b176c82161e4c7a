#include <stdint.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "nfs_internal.h"
#include "orva/power.h"

namespace {
// Set once for the process: the driver does not lose the capability.
int s_fCapable = 0;
}  // namespace

extern "C" int ORVANFSMapCapabilityGet(void)
{
    if (s_fCapable) {
        return 1;
    }
    int fd = ORVABiosOpen();
    if (fd < 0) {
        return 0;
    }
    uint32_t value = 0;
    if (ioctl(fd, ORVA_NFS_IOC_MAP_CAPABILITY, &value) == 0 && value != 0) {
        s_fCapable = 1;
    }
    close(fd);
    return s_fCapable;
}
