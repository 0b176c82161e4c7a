/*
 * Forces an unmount through /bin/umount and returns the command's result unchanged.
 */
#include "novator/updt.h"
#include "run_internal.h"

extern "C" int UPDTUmountPath(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    const char *rgszArgv[] = {"/bin/umount", "-f", szPath, nullptr};
    return UPDTIRun(rgszArgv);
}
