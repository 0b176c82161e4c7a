/*
 * Sets up a volume's snapshot-origin device through dmsetup and records its path in
 * szSnapOriginDev, the field whose content tells the other calls that the device exists.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginCreate(ORVASPACEINFO *pSpace, const char *szDevice)
{
    if (pSpace == nullptr) {
        return -1;
    }
    // A recorded path means the work is done, so this succeeds even when szDevice is null.
    if (pSpace->szSnapOriginDev[0] != '\0') {
        return 0;
    }
    if (szDevice == nullptr) {
        return -1;
    }
    char *szName = ORVASpaceSnapshotOriginNameGet(pSpace->szReference);
    char *szPath = ORVASpaceSnapshotOriginDevGet(pSpace->szReference);
    int ret = -1;
    if (szName != nullptr && szPath != nullptr) {
        if (orva::snaporigin::DmsetupRun("create", szName, szDevice) != 0) {
            ORVA_LOG("Creating snapshot-origin of [%s] is failed\n", szName);
        } else {
            // Recorded only once dmsetup succeeds, so a failed create can be tried again.
            snprintf(pSpace->szSnapOriginDev, sizeof(pSpace->szSnapOriginDev), "%s", szPath);
            ret = 0;
        }
    }
    ORVASpaceSnapshotOriginNameFree(szName);
    ORVASpaceSnapshotOriginNameFree(szPath);
    return ret;
}
