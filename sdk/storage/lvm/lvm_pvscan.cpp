/*
 * Has LVM scan the disks for physical volumes.
 */
#include <errno.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmPvscan(void)
{
    const char *rgszArgv[] = {"/sbin/lvm", "pvscan", nullptr};
    // Cleared so that the log does not show a value left by an earlier call.
    errno = 0;
    if (LvmIToolRun(rgszArgv) != 0) {
        ORVA_LOG("Failed to '%s', errno=[%d]", "/sbin/lvm pvscan", errno);
        return -1;
    }
    return 0;
}
