#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "run_internal.h"

extern "C" int UPDTCopyFilesToDir(int nFiles, const char (*rgszFiles)[64], const char *szDir)
{
    if (rgszFiles == nullptr || szDir == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    for (int i = 0; i < nFiles; ++i) {
        const char *rgszArgv[] = {"/bin/cp", "-f", rgszFiles[i], szDir, nullptr};
        int ret = UPDTIRun(rgszArgv);
        if (ret != 0) {
            ORVA_LOG("fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d", rgszFiles[i], szDir, ret);
            return ret;
        }
    }
    // The copies came from the upgrade folder, whose files anyone may have
    // owned; the next system reads them as root.
    return UPDTISettleStaged(szDir, true) ? 0 : -1;
}
