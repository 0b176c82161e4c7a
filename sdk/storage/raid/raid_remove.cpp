#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidRemove(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // The uuid comes from a member while the array still runs.
    char szUuid[64] = "";
    const int uuidFound = ORVARaidUuidGet(pInfo->szPath, szUuid, sizeof(szUuid));
    if (ORVARaidStop(pInfo->szPath) != 0) {
        return -1;
    }
    if (uuidFound != 1) {
        return 0;
    }
    ORVA_LOG("[Info] clean RAID superblock of %s", pInfo->szPath);
    // Members that keep the superblock bring the array back at the next
    // start: the caller must know.
    if (ORVARaidCleanSuperblock(pInfo, szUuid) != 0) {
        return -1;
    }
    return 0;
}
