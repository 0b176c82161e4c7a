/*
 * Turns an array path such as "/dev/md0" into a list of its members, one record for each "dev-*"
 * directory that sysfs shows for the array. The caller frees the list.
 */
#include <glob.h>
#include <stdio.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidDiskListGet(const char *szPath, ORVARAIDDISK **ppList)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && ppList != nullptr, -1);
    int mdNum = 0;
    if (sscanf(szPath, "/dev/md%d", &mdNum) != 1) {
        RAID_DLOG("invalide path %s, errno=%m", szPath);
        ORVA_ERR_SET(ORVA_ERR_RAID_BAD_PATH);
        return -1;
    }
    char szPattern[64];
    snprintf(szPattern, sizeof(szPattern), "/sys/block/md%d/md/dev-*", mdNum);
    glob_t g{};
    int ret = glob(szPattern, 0, nullptr, &g);
    orva::ScopeExit freeGlob([&g] { globfree(&g); });
    ORVARAIDDISK *pList = nullptr;
    // No match means an array without members: that is a success with a null list.
    if (ret == GLOB_NOMATCH) {
        *ppList = nullptr;
        return 0;
    }
    if (ret != 0) {
        RAID_DLOG("failed to glob '%s', errno=%m", szPattern);
        ORVA_ERR_SET(ORVA_ERR_RAID_KERNEL);
        return -1;
    }
    for (size_t i = 0; i < g.gl_pathc; i++) {
        ORVARAIDDISK *pDisk = nullptr;
        // A member that cannot be read is left out, and the call still succeeds.
        if (ORVARaidDiskCreate(g.gl_pathv[i], &pDisk) != 0) {
            RAID_DLOG("Failed to create disk info from %s ,errno=0X%X", g.gl_pathv[i], OLIBCErrGet());
            continue;
        }
        // Pushing at the head reverses the sorted order of glob.
        ORVARaidDiskListPush(&pList, pDisk);
    }
    *ppList = pList;
    return 0;
}
