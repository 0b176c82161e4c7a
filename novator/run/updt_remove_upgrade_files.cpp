/*
 * Clears the upgrade archives and the unpacked package directory from gszVolume, going on to the
 * next item when one fails.
 */
#include <limits.h>
#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "run_internal.h"

extern "C" void UPDTRemoveUpgradeFiles(void)
{
    char szPath[PATH_MAX];
    for (const char *szName : {"OrvaUpgrade.tar", "OrvaUpgrade.tar.gz"}) {
        snprintf(szPath, sizeof(szPath), "%s/%s", gszVolume, szName);
        // Checking existence first keeps an absent archive, a normal case, out of the log.
        if (access(szPath, F_OK) == 0 && unlink(szPath) != 0) {
            ORVA_LOG("unlink %s fail [%m]", szPath);
        }
    }
    snprintf(szPath, sizeof(szPath), "%s/%s", gszVolume, "OrvaUpgradePackages");
    if (access(szPath, F_OK) == 0) {
        const char *rgszArgv[] = {"/bin/rm", "-rf", szPath, nullptr};
        if (UPDTIRun(rgszArgv) != 0) {
            ORVA_LOG("remove %s fail [%m]", szPath);
        }
    }
}
