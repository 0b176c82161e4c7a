/*
 * Passes a path and a visibility value to a system call of the appliance's kernel; the value
 * itself is not checked here. Built for a stock kernel, it sets ENOSYS and makes no call.
 */
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "orva/smbattr.h"
#include "smbattr_internal.h"

extern "C" int ORVASmbVisibilitySet(const char *szPath, int visibility)
{
    if (!kSmbApplianceKernel) {
        errno = ENOSYS;
        return -1;
    }
    if (szPath == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Every argument as a long: syscall(2) reads whole registers.
    return static_cast<int>(syscall(ORVA_SYS_SMB_VISIBILITY, szPath, static_cast<long>(visibility)));
}
