#include <unistd.h>

#include "bkputil_internal.h"
#include "orva/string.h"

extern "C" char *ORVABkpCreateWorkDir(void)
{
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
