/*
 * Hands a path and a pair of 32-bit times to a system call of the appliance's kernel. Built for a
 * stock kernel, it fails with ENOSYS before the arguments are looked at, and the call is not made.
 */
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "orva/smbattr.h"
#include "smbattr_internal.h"

static_assert(sizeof(ORVAUTIMBUF) == 8, "two 32-bit times, as the kernel reads them");

extern "C" int ORVAUtime(const char *szPath, const ORVAUTIMBUF *pTimes)
{
    if (!kSmbApplianceKernel) {
        errno = ENOSYS;
        return -1;
    }
    if (szPath == nullptr || pTimes == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // A failed call gives -1 with errno set by the kernel's answer, the same form as the refusals
    // above.
    return static_cast<int>(syscall(ORVA_SYS_UTIME, szPath, pTimes));
}
