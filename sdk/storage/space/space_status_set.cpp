/*
 * Derives a space's status from its arrays and its volume group. Flags collect what is wrong,
 * while the summed rebuild progress decides between syncing and normal; both can be set at once.
 */
#include "space_internal.h"

namespace orva::space {

void StatusSet(ORVASPACEINFO *pInfo)
{
    uint32_t flags = 0;
    uint64_t ullDone = 0, ullTotal = 0;
    for (const ORVARAIDLIST *p = pInfo->pRaidList; p != nullptr; p = p->pNext) {
        const RAID_INFO *pArray = p->pInfo;
        if (pArray == nullptr) {
            continue;
        }
        // A crashed array adds no progress, whatever its rebuild state says.
        if (pArray->status == ORVA_RAID_STATUS_CRASHED) {
            flags |= ORVA_SPACE_FLAG_CRASHED;
        } else if (pArray->rebuild.state == 1) {
            ullDone += pArray->rebuild.ullDone;
            ullTotal += pArray->rebuild.ullTotal;
        } else if (pArray->rebuild.state == 2) {
            // State 2 counts in the total alone: one array at 30 of 100 beside one in state 2 with
            // 100 gives 30 of 200.
            ullTotal += pArray->rebuild.ullTotal;
        } else if (pArray->rebuild.state == 0 && pArray->status == ORVA_RAID_STATUS_DEGRADED) {
            flags |= ORVA_SPACE_FLAG_DEGRADED;
        }
    }
    ORVASPACESTATUS &st = pInfo->status;
    // The total decides, not the state: a rebuild whose total is still 0 is reported as normal.
    if (ullTotal != 0) {
        st.status = ORVA_SPACE_STATUS_SYNCING;
        // The task number follows the level of the first array, even when a later one is
        // rebuilding.
        const RAID_INFO *pFirst = pInfo->pRaidList != nullptr ? pInfo->pRaidList->pInfo : nullptr;
        uint32_t level = pFirst != nullptr ? pFirst->level : 0;
        if (level == ORVA_RAID_LEVEL_1) {
            st.task = 12;
        } else if (level == ORVA_RAID_LEVEL_5 || level == ORVA_RAID_LEVEL_6 || level == ORVA_RAID_LEVEL_10) {
            st.task = 13;
        } else {
            st.task = -1;
        }
    } else {
        st.status = ORVA_SPACE_STATUS_NORMAL;
        st.task = -1;
    }
    if (pInfo->pVgInfo != nullptr && pInfo->pVgInfo->fNormal == 0) {
        flags |= ORVA_SPACE_FLAG_VG_ABNORMAL;
    }
    st.flags = flags;
    st.ullProgressDone = ullDone;
    st.ullProgressTotal = ullTotal;
    st.step = 0;
    st.builder = 0;
}

}  // namespace orva::space
