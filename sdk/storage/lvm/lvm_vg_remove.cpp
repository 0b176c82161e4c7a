/*
 * Removes a volume group and then its directory under /dev. The path check comes first because the
 * same path later goes to "rm -rf".
 */
#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmVgRemove(const char *szVGPath)
{
    if (!LvmIVgPathIsSafe(szVGPath)) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    const char *rgszVgremove[] = {"/sbin/vgremove", "-f", szVGPath, nullptr};
    // A failed vgremove returns before the rm, so a group that still exists keeps its directory.
    if (LvmIToolRun(rgszVgremove) != 0) {
        ORVA_LOG("Failed to vgremove '%s'", szVGPath);
        return -1;
    }
    const char *rgszRm[] = {"/bin/rm", "-rf", szVGPath, nullptr};
    if (LvmIToolRun(rgszRm) != 0) {
        ORVA_LOG("Failed to rm -rf '%s'", szVGPath);
        return -1;
    }
    return 0;
}
