/*
 * Finds the device behind a volume path. A path that begins with "/dev/" is copied out as it
 * stands; others are resolved first and then matched against the mount table, where the first
 * fitting "/volume" entry that is not aufs wins. Both ways end in CopyOut, which gives the whole
 * name or fails.
 */
#include <limits.h>
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"

namespace {

// Whether path is the mount point or lies below it.
bool IsAtOrBelow(const char *szPath, const char *szMountPoint)
{
    size_t cb = strlen(szMountPoint);
    // "/volume1" is a prefix of "/volume10/a", but the next character is "0", so it does not
    // match.
    return strncmp(szPath, szMountPoint, cb) == 0 && (szPath[cb] == '/' || szPath[cb] == '\0');
}

int CopyOut(const char *szDev, char *szOut, int cbOut)
{
    int cb = snprintf(szOut, static_cast<size_t>(cbOut), "%s", szDev);
    // snprintf returns the uncut length: "/dev/md2" has 8 characters and needs cbOut to be at
    // least 9.
    if (cb < 0 || cb >= cbOut) {
        szOut[0] = '\0';
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAFSVolPathToDevPath(const char *szVolPath, char *szDevPath, int cbDevPath)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szVolPath && nullptr != szDevPath && 0 < cbDevPath, -1);
    if (strncmp(szVolPath, "/dev/", 5) == 0) {
        return CopyOut(szVolPath, szDevPath, cbDevPath);
    }
    char szReal[PATH_MAX];
    if (realpath(szVolPath, szReal) == nullptr) {
        ORVA_ERR_SET(kFsErrResolve);
        return -1;
    }
    FILE *fp = setmntent("/proc/mounts", "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeMounts([fp] { endmntent(fp); });
    while (struct mntent *pEnt = getmntent(fp)) {
        if (strncmp(pEnt->mnt_dir, "/volume", 7) == 0 && strcmp(pEnt->mnt_type, "aufs") != 0 &&
            IsAtOrBelow(szReal, pEnt->mnt_dir)) {
            return CopyOut(pEnt->mnt_fsname, szDevPath, cbDevPath);
        }
    }
    return -1;
}
