/*
 * Finds the first group in list order that has the filter's UUID or holds its physical volume
 * path. The result points into the list, so it must not be used after the list is freed.
 */
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/lvm.h"

extern "C" int ORVALvmVgSbListSearch(const LVM_VG_SB_LIST *pList, const LVM_VG_SB_FILTER *pFilter, LVM_VG_SB **ppVgSb)
{
    if (pFilter == nullptr || ppVgSb == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Bad parameters", ORVA_SRC, __LINE__);
        return -1;
    }
    *ppVgSb = nullptr;
    for (const LVM_VG_SB_LIST *pNode = pList; pNode != nullptr; pNode = pNode->pNext) {
        LVM_VG_SB *pVgSb = pNode->pVgSb;
        if (pVgSb == nullptr) {
            continue;
        }
        // A null filter field is ignored, so a filter with both fields null matches nothing.
        if ((pFilter->szUUID != nullptr && strcmp(pFilter->szUUID, pVgSb->szUUID) == 0) ||
            (pFilter->szPVPath != nullptr && pVgSb->pslPVList != nullptr &&
             OLIBCSzListFind(pVgSb->pslPVList, pFilter->szPVPath) >= 0)) {
            *ppVgSb = pVgSb;
            return 1;
        }
    }
    return 0;
}
