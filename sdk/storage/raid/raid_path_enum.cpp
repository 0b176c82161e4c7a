#include <glob.h>
#include <stdio.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidPathEnum(OLIBSZLIST **ppslPaths)
{
    ORVA_CHECK_ARG_QUIET(ppslPaths != nullptr && *ppslPaths != nullptr, -1);
    const char szPattern[] = "/sys/block/md*";
    glob_t g{};
    int ret = glob(szPattern, 0, nullptr, &g);
    orva::ScopeExit freeGlob([&g] { globfree(&g); });
    if (ret == GLOB_NOMATCH) {
        return 0;
    }
    if (ret != 0) {
        RAID_DLOG("failed to glob '%s', errno=%m", szPattern);
        ORVA_ERR_SET(ORVA_ERR_RAID_KERNEL);
        return -1;
    }
    int cPushed = 0;
    for (size_t i = 0; i < g.gl_pathc; i++) {
        int mdNum = 0;
        if (sscanf(g.gl_pathv[i], "/sys/block/md%d", &mdNum) != 1) {
            RAID_DLOG("Failed to parse raid path %s, errno=%m", g.gl_pathv[i]);
            continue;
        }
        char szPath[32];
        snprintf(szPath, sizeof(szPath), "/dev/md%d", mdNum);
        // A node the kernel cannot answer for is no empty slot: skipping it
        // would let a map rebuild drop the array's space. An unopenable node
        // (no device file yet) stays skipped.
        int detected = ORVARaidIsDetected(szPath);
        if (detected < 0 && OLIBCErrGet() != ORVA_ERR_OPEN) {
            RAID_DLOG("Failed to detect raid %s, errno=0X%X", szPath, OLIBCErrGet());
            return -1;
        }
        if (detected != 1) {
            continue;
        }
        if (OLIBCSzListPush(ppslPaths, szPath) < 0) {
            return -1;
        }
        cPushed++;
    }
    return cPushed;
}
