#include <errno.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" void EARemoveSourceStream(const char *szSrc, int fRemoveFolder)
{
    if (szSrc == nullptr) {
        return;
    }
    char szPath[4096];
    int up = ORVAEAUpgrade(szSrc, ORVA_EA_STREAM);
    if ((up == 0 || up == 1) && EAPath(ORVA_EA_MODE_FLAT, szSrc, ORVA_EA_STREAM, szPath, sizeof(szPath)) == 0) {
        (void)unlink(szPath);  // a link is removed itself
    }
    if (fRemoveFolder && EAIPerFileFolder(szSrc, szPath, sizeof(szPath)) == 1 && EAIRemoveTree(szPath) != 0) {
        ORVA_LOG("Failed to rm -rf %s. %m", szPath);
    }
}
