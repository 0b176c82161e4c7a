/*
 * Finds a port's index by binary search, or returns -1 with ORVA_ERR_NET_NOT_FOUND. The ports must
 * be sorted, as LinkAggrSlaveAdd keeps them; otherwise a name that is present can be missed.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int LinkAggrSlaveFind(const ORVALINKAGGR *pAggr, const char *szName)
{
    ORVA_CHECK_ARG_QUIET(pAggr != nullptr && szName != nullptr, -1);
    ORVA_CHECK_ARG_QUIET(pAggr->nSlaves >= 0 && pAggr->nSlaves <= ORVA_LINKAGGR_SLAVES_MAX, -1);
    int lo = 0;
    int hi = pAggr->nSlaves - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int cmp = strncmp(pAggr->rgszSlaves[mid], szName, sizeof(pAggr->rgszSlaves[mid]));
        // strncmp stops at the field's size, so a longer szName could match on its first bytes
        // alone; the length test refuses it.
        if (cmp == 0 && strlen(szName) < sizeof(pAggr->rgszSlaves[mid])) {
            return mid;
        }
        if (cmp < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    ORVA_ERR_SET(ORVA_ERR_NET_NOT_FOUND);
    return -1;
}
