/*
 * Appends the mount points in /proc/mounts that pass an optional filter to the caller's list, in
 * table order and without aufs entries. The list must already be allocated.
 */
#include <mntent.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/list.h"

namespace {

bool Accepted(const ORVAFSENUMFILTER *pFilter, const struct mntent *pEnt)
{
    if (pFilter == nullptr) {
        return true;
    }
    // This is a plain string prefix, with no component boundary: "/vol" also accepts "/volume1".
    if (pFilter->szPrefix != nullptr && strncmp(pEnt->mnt_dir, pFilter->szPrefix, strlen(pFilter->szPrefix)) != 0) {
        return false;
    }
    // A mask of 0 accepts any access; otherwise the first mount option must be one the mask
    // allows.
    if (pFilter->accessMask == 0) {
        return true;
    }
    if (strncmp(pEnt->mnt_opts, "ro", 2) == 0) {
        return (pFilter->accessMask & ORVA_FS_ACCESS_RO) != 0;
    }
    if (strncmp(pEnt->mnt_opts, "rw", 2) == 0) {
        return (pFilter->accessMask & ORVA_FS_ACCESS_RW) != 0;
    }
    return false;
}

}  // namespace

extern "C" int ORVAFSPathEnum(const ORVAFSENUMFILTER *pFilter, OLIBSZLIST **ppslPaths)
{
    if (ppslPaths == nullptr || *ppslPaths == nullptr) {
        syslog(LOG_DEBUG, "%s:%d bad parameter", ORVA_SRC, __LINE__);
        return -1;
    }
    FILE *fp = setmntent("/proc/mounts", "re");
    if (fp == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to open /proc/mounts, errno=%m", ORVA_SRC, __LINE__);
        return -1;
    }
    orva::ScopeExit closeMounts([fp] { endmntent(fp); });
    while (struct mntent *pEnt = getmntent(fp)) {
        if (strcmp(pEnt->mnt_type, "aufs") == 0 || !Accepted(pFilter, pEnt)) {
            continue;
        }
        // On failure the paths already added stay in the list, which remains the caller's to free.
        if (OLIBCSzListPush(ppslPaths, pEnt->mnt_dir) < 0) {
            return -1;
        }
    }
    return 0;
}
