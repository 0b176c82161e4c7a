/*
 * Decides an array's status from the kernel's array information and its member list. A member in
 * error, or an empty list, means crashed at once; otherwise the members that are not in sync are
 * weighed against the number the level can lose.
 */
#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidDecideStatus(const mdu_array_info_t *pArray, const ORVARAIDDISK *pDisks, uint32_t *pStatus)
{
    ORVA_CHECK_ARG_QUIET(pArray != nullptr && pStatus != nullptr, -1);
    int cAll = 0, cInSync = 0, cError = 0;
    for (const ORVARAIDDISK *p = pDisks; p != nullptr; p = p->pNext) {
        cAll++;
        if (p->state == ORVA_RAID_DISK_NORMAL) {
            cInSync++;
        } else if (p->state == ORVA_RAID_DISK_ERROR) {
            cError++;
        }
    }
    uint32_t level = ORVARaidILevelFromMd(pArray->level);
    if (level == 0) {
        RAID_DLOG("unknown raid level: %d", pArray->level);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (cAll == 0 || cError > 0) {
        *pStatus = ORVA_RAID_STATUS_CRASHED;
        return 0;
    }
    // In 64 bits: raid_disks comes from the kernel as it is.
    long long cMissing = static_cast<long long>(pArray->raid_disks) - cInSync;
    if (cMissing <= 0) {
        *pStatus = ORVA_RAID_STATUS_NORMAL;
        return 0;
    }
    // RAID 5 with raid_disks 4: 3 in sync leave 1 missing against 1 parity, degraded; 2 in sync
    // leave 2 missing, crashed.
    int cParity = ORVARaidParityDiskCount(level, pArray->raid_disks);
    *pStatus = cMissing <= cParity ? ORVA_RAID_STATUS_DEGRADED : ORVA_RAID_STATUS_CRASHED;
    return 0;
}
