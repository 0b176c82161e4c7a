/*
 * Compares the patch in a folder with the system installed on disk, for network installs only. The
 * root partition is mounted for the comparison and unmounted on every path after the mount
 * attempt. The result is 0 when the patch may go on, or a status code.
 */
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/model.h"
#include "run_internal.h"

namespace {

int CheckMounted(const char *szDir)
{
    int status = 0;
    SYSVERSION disk = {};
    if (UPDTReadSystemVersion(UPDT_ROOT_MOUNT, &disk, &status) != 0) {
        return 0;  // the disk holds no usable system
    }
    PATCHVERSION patch = {};
    if (UPDTReadPatchVersion(szDir, &patch, &status) != 0) {
        return status;
    }
    // The last flag marks the system as the one on disk, which lets a patch with the same build
    // number pass.
    if (UPDTCheckVersion(&disk, &patch, 1, 1, &status) != 0) {
        return status;
    }
    return 0;
}

}  // namespace

extern "C" int UPDTCheckDiskVersion(const char *szDir, int fNetInstall)
{
    if (szDir == nullptr || !fNetInstall) {
        ORVA_LOG("Bad parameters: is network install: %d", fNetInstall);
        return -1;
    }
    char szDev[64] = {0};
    ORVADiskSysDevicePathGet(szDev, sizeof(szDev));
    int status;
    if (UPDTMountRootPartition(szDev, UPDT_ROOT_MOUNT) != 0) {
        ORVA_LOG("fail to mount root partition at %s", UPDT_ROOT_MOUNT);
        status = 5;
    } else {
        status = CheckMounted(szDir);
    }
    UPDTUmountPath(UPDT_ROOT_MOUNT);
    return status;
}
