#include <unistd.h>

#include "bkputil_internal.h"
#include "orva/ownfile.h"
#include "orva/string.h"

extern "C" char *ORVABkpCreateWorkDir(void)
{
    // Root's working list and locks live here: a "/tmp/backup" that another
    // user made or may change is removed and made anew.
    const int fdWork = OLIBCFileOwnDirOpen(ORVA_BKP_WORK_DIR, 0755, OLIB_FILE_OWN_REMAKE);
    if (fdWork < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "mkdir [%s] fail", ORVA_BKP_WORK_DIR);
        return nullptr;
    }
    close(fdWork);
    char *szDir = OLIBCStrAllocPrintf("%s/%d", ORVA_BKP_WORK_DIR, static_cast<int>(getpid()));
    if (szDir == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory.");
        return nullptr;
    }
    if (ORVABkpPrepareDir(szDir) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "ORVABkpPrepareDir() %s failed.", szDir);
        OLIBCStrFree(szDir);
        return nullptr;
    }
    return szDir;
}
