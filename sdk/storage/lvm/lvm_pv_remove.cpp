/*
 * Wipes the LVM label of a device. The doubled force flag makes pvremove act even on a volume that
 * still belongs to a group, and "-y" answers its prompts.
 */
#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmPvRemove(const char *szPVPath)
{
    if (szPVPath == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    const char *rgszArgv[] = {"/sbin/pvremove", "-ff", "-y", szPVPath, nullptr};
    if (LvmIToolRun(rgszArgv) != 0) {
        ORVA_LOG("Failed to pvremove '%s'", szPVPath);
        return -1;
    }
    return 0;
}
