/*
 * Finds a disk's first line in the mount table and fills the record from it, leaving the choice of
 * share to the caller's callback. The mount point goes in as the share path before the callback
 * runs, so a callback that finds no share can leave it alone.
 */
#include <errno.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "volume_internal.h"

namespace orva::extvol {

int ExtVolMountFill(const char *szDevPath, ORVAEXTVOLINFO *pInfo,
                    const std::function<int(const std::string &mountPoint)> &fillShare)
{
    OLIBSZLIST *pslLines = OLIBCSzListAlloc(kMountListSize);
    orva::ScopeExit freeLines([&pslLines] {
        const int err = errno;
        OLIBCSzListFree(pslLines);
        errno = err;
    });
    if (pslLines == nullptr || OLIBCFileReadLines(kProcMounts, &pslLines) != 0) {
        return -1;
    }
    for (int i = 0; i < pslLines->nItem; i++) {
        // The views in mount point into pslLines, which stays allocated until the function
        // returns.
        MountLine mount;
        int partNum = -1;
        if (!ParseMountLine(pslLines->item[i], &mount) || !IsDiskMount(mount.device, szDevPath, &partNum)) {
            continue;
        }
        CopyText(pInfo->szMountPoint, sizeof(pInfo->szMountPoint), mount.dir);
        CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), mount.dir);
        CopyText(pInfo->szFSType, sizeof(pInfo->szFSType), ReportedType(mount.type));
        // The whole path: a cut one would size another folder.
        const std::string mountPoint(mount.dir);
        if (fillShare(mountPoint) != 0) {
            return -2;
        }
        if (!MountSizes(mountPoint.c_str(), &pInfo->ullTotalMiB, &pInfo->ullUsedMiB)) {
            pInfo->ullTotalMiB = 0;
            pInfo->ullUsedMiB = 0;
            pInfo->state = ORVA_EXTVOL_STATE_FAILED;
        }
        // Comes after the sizing so that corrupt replaces a failed state. The word is matched
        // anywhere in the option text.
        if (mount.options.find("corrupt") != std::string_view::npos) {
            pInfo->state = ORVA_EXTVOL_STATE_CORRUPT;
        }
        return 1;
    }
    return 0;
}

}  // namespace orva::extvol
