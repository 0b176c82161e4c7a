/*
 * Joins the group path and the volume name and removes that volume with a forced lvremove, which
 * asks no question.
 */
#include <stdio.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmLvRemove(const char *szVGPath, const char *szLVName)
{
    if (szVGPath == nullptr || szLVName == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char szLV[512];
    int cch = snprintf(szLV, sizeof(szLV), "%s/%s", szVGPath, szLVName);
    const char *rgszArgv[] = {"/sbin/lvremove", "-f", szLV, nullptr};
    // The length is tested before the tool runs, so a cut path, which could name another volume,
    // is not passed to lvremove.
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szLV) || LvmIToolRun(rgszArgv) != 0) {
        ORVA_LOG("Failed to lvremove %s/%s", szVGPath, szLVName);
        return -1;
    }
    return 0;
}
