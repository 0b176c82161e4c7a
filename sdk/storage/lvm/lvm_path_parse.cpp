/*
 * Reads the group number out of a path under "/dev/vg" and rebuilds the group's path and name from
 * that number. Text after the digits is ignored, so "/dev/vg12/volume_1" gives 12, "/dev/vg12" and
 * "vg12".
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/lvm.h"

extern "C" int ORVALvmPathParse(const char *szPath, ORVALVMPATH *pPath)
{
    if (szPath == nullptr || pPath == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    const char szPrefix[] = "/dev/vg";
    const char *pch = szPath + strlen(szPrefix);
    // Stays -1 when no digit follows the prefix, which tells "/dev/vg" from "/dev/vg0".
    int64_t num = -1;
    if (strncmp(szPath, szPrefix, strlen(szPrefix)) == 0) {
        // Stops once the value passes INT32_MAX, so the 64-bit number cannot overflow however many
        // digits follow.
        for (; *pch >= '0' && *pch <= '9' && num <= INT32_MAX; pch++) {
            num = (num < 0 ? 0 : num * 10) + (*pch - '0');
        }
    }
    if (num < 0 || num > INT32_MAX) {
        ORVA_LOG("Unsupported vg path: %s", szPath);
        return -1;
    }
    memset(pPath, 0, sizeof(*pPath));
    pPath->vgNum = static_cast<int32_t>(num);
    snprintf(pPath->szVGPath, sizeof(pPath->szVGPath), "/dev/vg%d", pPath->vgNum);
    snprintf(pPath->szVGName, sizeof(pPath->szVGName), "vg%d", pPath->vgNum);
    return 0;
}
