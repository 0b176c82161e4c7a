#include <errno.h>
#include <fcntl.h>

#include "orva/smbattr.h"
#include "smbattr_internal.h"

extern "C" int ORVASmbArchiveClear(int fd)
{
    if (!kSmbApplianceKernel) {
        // 15 is another request, taking a pointer, to a stock kernel: never sent.
        errno = ENOSYS;
        return -1;
    }
    return fcntl(fd, F_CLRSMB_ARCHIVE);
}
