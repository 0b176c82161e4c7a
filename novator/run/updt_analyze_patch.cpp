/*
 * Decides whether a patch may be installed, giving 0 or a status code that names the first check
 * that failed. The patch is read first because the later checks use its fields, then it is held
 * against the running system. A network install goes on to mount the root partition and compare
 * the patch with the system on disk as well.
 */
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/model.h"
#include "run_internal.h"

namespace {

int Analyze(int fNetInstall, PATCHVERSION *pPatch)
{
    int status = 0;
    memset(pPatch, 0, sizeof(*pPatch));
    if (UPDTReadPatchVersion(gszUpdDir, pPatch, &status) != 0) {
        return status;
    }
    if (UPDTCheckSysPartitionSize(pPatch) != 0) {
        return 16;
    }
    SYSVERSION sys = {};
    if (UPDTReadSystemVersion("/", &sys, &status) != 0) {
        return status;
    }
    if (UPDTCheckVersion(&sys, pPatch, fNetInstall, 0, &status) != 0) {
        return status;
    }
    if (UPDTCheckUnique(sys.szUnique, pPatch) != 0) {
        return 12;
    }
    if (CheckPackageSize(pPatch) != 0) {
        return 16;
    }
    if (!fNetInstall) {
        return 0;
    }
    char szDev[64] = {0};
    ORVADiskSysDevicePathGet(szDev, sizeof(szDev));
    if (UPDTMountRootPartition(szDev, UPDT_ROOT_MOUNT) != 0) {
        ORVA_LOG("fail to mount root partition at %s", UPDT_ROOT_MOUNT);
        return 5;
    }
    SYSVERSION disk = {};
    if (UPDTReadSystemVersion(UPDT_ROOT_MOUNT, &disk, &status) != 0) {
        // The failed read may have set status, so 0 is returned outright.
        return 0;  // the disk holds no usable system
    }
    if (UPDTCheckVersion(&disk, pPatch, fNetInstall, 1, &status) != 0) {
        return status;
    }
    return 0;
}

}  // namespace

extern "C" int UPDTAnalyzePatch(int fNetInstall, PATCHVERSION *pPatch)
{
    if (pPatch == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    int status = Analyze(fNetInstall, pPatch);
    // Runs whatever the result, so no return in Analyze has to unmount, even those taken before
    // the mount.
    UPDTUmountPath(UPDT_ROOT_MOUNT);
    return status;
}
