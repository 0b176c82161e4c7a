#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "run_internal.h"

extern "C" int UPDTMovePackage(const char *szUpdDir, const char *szVolume, const PATCHVERSION *pVersion,
                               int fExtract)
{
    (void)fExtract;  // the archive is always moved, never extracted
    if (szUpdDir == nullptr || szVolume == nullptr || pVersion == nullptr) {
        UPDTRemoveUpgradeFiles();
        return -1;
    }
    char szSrc[PATH_MAX], szDst[PATH_MAX], szCmd[2 * PATH_MAX + 32];
    snprintf(szSrc, sizeof(szSrc), "%s/hda1.tgz", szUpdDir);
    if (access(szSrc, F_OK) == 0) {
        ORVA_LOG("Move hda1.tgz to OrvaUpgrade.tar.gz");
        snprintf(szDst, sizeof(szDst), "%s/OrvaUpgrade.tar.gz", szVolume);
        snprintf(szCmd, sizeof(szCmd), "/bin/mv -f %s/hda1.tgz %s/OrvaUpgrade.tar.gz", szUpdDir, szVolume);
        if (UPDTExecuteArgv(szCmd, "/bin/mv", "-f", szSrc, szDst, nullptr) != 0 || !UPDTISyncMoved(szDst)) {
            ORVA_LOG("UPDTExecute(%s) fail.", szCmd);
            UPDTRemoveUpgradeFiles();
            return -1;
        }
    }
    UPDTSetProgress('C', 70);
    snprintf(szSrc, sizeof(szSrc), "%s/packages", szUpdDir);
    struct stat st;
    if (stat(szSrc, &st) == 0 && S_ISDIR(st.st_mode)) {
        snprintf(szDst, sizeof(szDst), "%s/OrvaUpgradePackages", szVolume);
        snprintf(szCmd, sizeof(szCmd), "/bin/mv -f %s/packages %s/OrvaUpgradePackages", szUpdDir, szVolume);
        if (UPDTExecuteArgv(szCmd, "/bin/mv", "-f", szSrc, szDst, nullptr) != 0 || !UPDTISyncMoved(szDst)) {
            ORVA_LOG("mv packages to %s/OrvaUpgradePackages fail.", szVolume);
        }
    }
    return 0;
}
