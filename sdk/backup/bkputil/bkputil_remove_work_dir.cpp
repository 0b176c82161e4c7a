/*
 * Deletes a work directory and then frees the path string itself, so the caller gives up ownership
 * of szWorkDir.
 */
#include "bkputil_internal.h"
#include "orva/string.h"

extern "C" int ORVABkpRemoveWorkDir(char *szWorkDir)
{
    if (szWorkDir == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    ORVABkpRemoveDir(szWorkDir);
    OLIBCStrFree(szWorkDir);
    return 0;
}
