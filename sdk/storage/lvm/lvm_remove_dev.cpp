/*
 * Clears what a volume group leaves behind in the device tree: first its device-mapper entries,
 * then its directory under /dev. It returns nothing, and failures do not stop the later steps.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" void ORVALvmRemoveDev(const char *szVGPath)
{
    if (szVGPath == nullptr || strncmp(szVGPath, "/dev/vg", 7) != 0) {
        return;
    }
    ORVALVMPATH path;
    if (ORVALvmPathParse(szVGPath, &path) != 0) {
        ORVA_LOG("Failed to parse '%s'", szVGPath);
    } else if (DIR *pDir = opendir("/dev/mapper")) {
        // The "-" keeps group 1 from matching the entries of group 10.
        char szPrefix[32];
        // Group 1 gives "vg1-", which matches an entry such as "vg1-volume_1".
        snprintf(szPrefix, sizeof(szPrefix), "vg%d-", path.vgNum);
        while (struct dirent *pEnt = readdir(pDir)) {
            if (strncmp(pEnt->d_name, szPrefix, strlen(szPrefix)) == 0) {
                const char *rgszArgv[] = {"/sbin/dmsetup", "remove", pEnt->d_name, nullptr};
                LvmIToolRun(rgszArgv);
            }
        }
        closedir(pDir);
    } else {
        ORVA_LOG("Failed to opendir %s, errno=%m", "/dev/mapper");
    }
    const char *rgszRm[] = {"/bin/rm", "-rf", szVGPath, nullptr};
    // Parsing accepts text after the number, so the path needs its own check before rm:
    // "/dev/vg1/x" parses as group 1 but is refused here.
    if (!LvmIVgPathIsSafe(szVGPath)) {
        ORVA_LOG("Bad parameters");
    } else if (LvmIToolRun(rgszRm) != 0) {
        ORVA_LOG("Failed to rm -rf '%s'", szVGPath);
    }
}
