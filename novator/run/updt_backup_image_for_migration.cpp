/*
 * Saves the system patch files to /.orva/patch on the root partition ahead of a migration. The
 * file names are fetched first, then the partition is mounted, checked for space and written to,
 * and it is unmounted again on success and failure alike.
 */
#include <stdio.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/model.h"
#include "orva/system.h"
#include "run_internal.h"

namespace {

int CopyOntoMountedPartition(int nFiles, const char (*rgszFiles)[64])
{
    // Space is checked before the folder is recreated, so a shortage leaves /.orva/patch as it
    // was.
    if (UPDTCheckBackupSpace(nFiles, rgszFiles, UPDT_ROOT_MOUNT) != 0) {
        ORVA_LOG("not enough space for backup orva image.");
        return -1;
    }
    char szDir[128];
    snprintf(szDir, sizeof(szDir), "%s%s", UPDT_ROOT_MOUNT, "/.orva/patch");
    int ret = UPDTRecreateDir(szDir);
    if (ret != 0) {
        ORVA_LOG("fail to make orva boot folder (%s).", szDir);
        return ret;
    }
    ret = UPDTCopyFilesToDir(nFiles, rgszFiles, szDir);
    if (ret != 0) {
        ORVA_LOG("fail to back up image to %s", szDir);
        return ret;
    }
    ORVA_LOG("successfully backup image for System Migration in path (%s).", szDir);
    return 0;
}

}  // namespace

extern "C" int UPDTBackupImageForMigration(void)
{
    char rgszFiles[4][64] = {};
    int nFiles = 0;
    if (ORVASystemPatchFileGet(&rgszFiles[0][0], sizeof(rgszFiles), &nFiles) != 0) {
        ORVA_LOG("fail to get system patch file names");
        return -1;
    }
    // The array holds four names; a larger count would make the space check and the copy read past
    // its end.
    if (nFiles > 4) {
        nFiles = 4;
    }
    char szDev[64] = {0};
    ORVADiskSysDevicePathGet(szDev, sizeof(szDev));
    int ret = UPDTMountRootPartition(szDev, UPDT_ROOT_MOUNT);
    if (ret != 0) {
        ORVA_LOG("fail to mount root partition at %s", UPDT_ROOT_MOUNT);
    } else {
        ret = CopyOntoMountedPartition(nFiles, rgszFiles);
    }
    // ret is already settled here, so the result of the unmount cannot replace that of the backup.
    UPDTUmountPath(UPDT_ROOT_MOUNT);
    return ret;
}
