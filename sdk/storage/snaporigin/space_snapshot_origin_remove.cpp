/*
 * Removes a volume's snapshot-origin device through dmsetup, treating a null space or an empty
 * recorded path as nothing to do.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginRemove(ORVASPACEINFO *pSpace)
{
    if (pSpace == nullptr || pSpace->szSnapOriginDev[0] == '\0') {
        return 0;
    }
    char *szName = ORVASpaceSnapshotOriginNameGet(pSpace->szReference);
    char *szPath = ORVASpaceSnapshotOriginDevGet(pSpace->szReference);
    int ret = -1;
    // Only the volume's own device is ever removed.
    if (szName != nullptr && szPath != nullptr && strcmp(szPath, pSpace->szSnapOriginDev) == 0 &&
        orva::snaporigin::DmsetupRun("remove", szName, nullptr) == 0) {
        ret = 0;
    }
    ORVASpaceSnapshotOriginNameFree(szName);
    ORVASpaceSnapshotOriginNameFree(szPath);
    if (ret != 0) {
        ORVA_LOG("Deleting snapshot-origin of %s fail\n", pSpace->szPath);
        return -1;
    }
    // Cleared only after a successful removal: ORVASpaceSnapshotOriginCreate returns early while
    // the field is filled, so a stale path would keep the device from being made again.
    pSpace->szSnapOriginDev[0] = '\0';
    return 0;
}
