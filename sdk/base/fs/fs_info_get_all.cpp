/*
 * Fills an array parallel to the caller's list of mount points: slot i describes item i, or stays
 * null when nothing usable is mounted there. One pass over /proc/mounts matches each entry to the
 * list, then statfs supplies sizes and type. The result is the number of filled slots, or -1. The
 * caller owns the array and each record in it.
 */
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/vfs.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"

namespace {

void FreeAll(ORVAFSINFO **rgpInfo, int nSlots)
{
    // Slots never filled are null, which FSInfoFree accepts.
    for (int i = 0; i < nSlots; i++) {
        FSInfoFree(rgpInfo[i]);
    }
    free(rgpInfo);
}

// The list item equal to the mount point, searched round the list from the
// item matched last (mounts in list order are found at the first try).
int FindItem(const OLIBSZLIST *pslList, const char *szMountPoint, int idxStart)
{
    for (int k = 0; k < pslList->nItem; k++) {
        // With three items and a start of 2 the order is 2, 0, 1. An empty list never enters the
        // loop, so there is no division by zero.
        int idx = (idxStart + k) % pslList->nItem;
        if (strcmp(pslList->item[idx], szMountPoint) == 0) {
            return idx;
        }
    }
    return -1;
}

}  // namespace

extern "C" int FSInfoGetAll(const OLIBSZLIST *pslMountPoints, ORVAFSINFO ***prgpInfo)
{
    if (pslMountPoints == nullptr || prgpInfo == nullptr) {
        ORVA_LOG("null input found in FSInfoGetAll()");
        return -1;
    }
    FILE *fp = setmntent("/proc/mounts", "re");
    if (fp == nullptr) {
        ORVA_LOG("Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    orva::ScopeExit closeMounts([fp] { endmntent(fp); });
    int nSlots = pslMountPoints->nItem;
    // At least one slot is requested, since calloc of zero items may return null and look like
    // lack of memory. Zeroing marks every slot as not found.
    auto **rgpInfo = static_cast<ORVAFSINFO **>(calloc(nSlots > 0 ? static_cast<size_t>(nSlots) : 1,
                                                       sizeof(ORVAFSINFO *)));
    if (rgpInfo == nullptr) {
        ORVA_LOG("Failed to calloc for FS_INFO pointer array");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }

    int nFound = 0;
    int idxLast = 0;
    int ret = 0;
    while (struct mntent *pEnt = getmntent(fp)) {
        if (strcmp(pEnt->mnt_type, "aufs") == 0) {
            continue;
        }
        int idx = FindItem(pslMountPoints, pEnt->mnt_dir, idxLast);
        if (idx < 0) {
            continue;
        }
        idxLast = idx;
        // A mount point listed again is mounted over: the later entry is
        // the one seen there.
        if (rgpInfo[idx] != nullptr) {
            FSInfoFree(rgpInfo[idx]);
            rgpInfo[idx] = nullptr;
            // Keeps the count equal to the filled slots, even if the later entry is then dropped.
            nFound--;
        }
        auto *pInfo = static_cast<ORVAFSINFO *>(calloc(1, sizeof(ORVAFSINFO)));
        if (pInfo == nullptr) {
            ORVA_LOG("Failed to calloc for %s", pEnt->mnt_dir);
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            ret = -1;
            break;
        }
        snprintf(pInfo->szMountPoint, sizeof(pInfo->szMountPoint), "%s", pslMountPoints->item[idx]);
        snprintf(pInfo->szDevice, sizeof(pInfo->szDevice), "%s", pEnt->mnt_fsname);
        // The kernel lists "ro" or "rw" as the first option, so the start of the string is enough.
        pInfo->access = strncmp(pEnt->mnt_opts, "ro", 2) == 0 ? ORVA_FS_ACCESS_RO : ORVA_FS_ACCESS_RW;
        bool fExt4 = strcmp(pEnt->mnt_type, "ext4") == 0;

        struct statfs st;
        if (statfs(pInfo->szMountPoint, &st) != 0) {
            ORVA_LOG("Failed to statfs %s", pInfo->szMountPoint);
            FSInfoFree(pInfo);
            continue;
        }
        // ext2, ext3 and ext4 share one statfs magic, so ext4 has to be recognised by its
        // mount-type name.
        int type = fExt4 ? ORVA_FS_EXT4 : ORVAFSITypeFromMagic(static_cast<uint64_t>(st.f_type));
        if (type < 0) {
            FSInfoFree(pInfo);
            continue;
        }
        // Both factors are widened first so the product is 64-bit: 2,000,000 blocks of 4096 bytes
        // already exceed 4 GiB.
        pInfo->ullAvail = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
        pInfo->ullTotal = static_cast<uint64_t>(st.f_blocks) * static_cast<uint64_t>(st.f_bsize);
        pInfo->fsType = static_cast<uint32_t>(type);
        rgpInfo[idx] = pInfo;
        nFound++;
    }
    if (ret < 0) {
        FreeAll(rgpInfo, nSlots);
        *prgpInfo = nullptr;
        return -1;
    }
    *prgpInfo = rgpInfo;
    return nFound;
}
