/*
 * Gives an existing snapshot-origin device a new table after its underlying device changed size; a
 * space without one needs nothing and returns 0.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginResize(ORVASPACEINFO *pSpace, const char *szDevice)
{
    if (pSpace == nullptr || szDevice == nullptr || pSpace->szSnapOriginDev[0] == '\0') {
        return 0;
    }
    char *szName = ORVASpaceSnapshotOriginNameGet(pSpace->szReference);
    if (szName == nullptr) {
        ORVA_LOG("Can't parse Volume %s\n", pSpace->szReference);
        return -1;
    }
    int ret = 0;
    // The order matters: reload only stages the new table, and resume makes it live. A failed step
    // ends the loop, so a refused reload leaves the running device untouched.
    for (const char *szOp : {"reload", "suspend", "resume"}) {
        // Only the reload carries the table line, with the current size.
        const bool fReload = strcmp(szOp, "reload") == 0;
        if (orva::snaporigin::DmsetupRun(szOp, szName, fReload ? szDevice : nullptr) != 0) {
            ORVA_LOG("Update size of snapshot-origin of %s fail\n", szDevice);
            ORVA_LOG(" in executing: %s %s\n", szOp, szName);
            ret = -1;
            break;
        }
    }
    ORVASpaceSnapshotOriginNameFree(szName);
    return ret;
}
