#include <errno.h>
#include <fcntl.h>

#include "orva/smbattr.h"
#include "smbattr_internal.h"

extern "C" int ORVASmbHiddenSet(int fd)
{
    if (!kSmbApplianceKernel) {
        // 17 means another request to a stock kernel: it is never sent.
        errno = ENOSYS;
        return -1;
    }
    return fcntl(fd, F_SETSMB_HIDDEN, 0);
}
