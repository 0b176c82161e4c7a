/*
 * Inserts a port name into a bond record at its sorted place, refusing duplicates and a full
 * record. LinkAggrSlaveFind depends on this order for its binary search.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int LinkAggrSlaveAdd(ORVALINKAGGR *pAggr, const char *szName)
{
    ORVA_CHECK_ARG_QUIET(pAggr != nullptr && szName != nullptr, -1);
    // Never cut: a cut name would be another interface.
    ORVA_CHECK_ARG_QUIET(strlen(szName) < sizeof(pAggr->rgszSlaves[0]), -1);
    ORVA_CHECK_ARG_QUIET(pAggr->nSlaves >= 0 && pAggr->nSlaves <= ORVA_LINKAGGR_SLAVES_MAX, -1);
    if (pAggr->nSlaves == ORVA_LINKAGGR_SLAVES_MAX) {
        ORVA_ERR_SET(ORVA_ERR_NET_FULL);
        return -1;
    }
    int i = 0;
    while (i < pAggr->nSlaves && strcmp(pAggr->rgszSlaves[i], szName) < 0) {
        ++i;
    }
    if (i < pAggr->nSlaves && strcmp(pAggr->rgszSlaves[i], szName) == 0) {
        ORVA_ERR_SET(ORVA_ERR_NET_DUPLICATE);
        return -1;
    }
    // Adding eth1 to eth0, eth2 stops at i = 1, moves 2 - 1 = 1 entry up to index 2 and frees
    // index 1.
    memmove(pAggr->rgszSlaves[i + 1], pAggr->rgszSlaves[i],
            sizeof(pAggr->rgszSlaves[0]) * static_cast<size_t>(pAggr->nSlaves - i));
    // Clears what the moved name left behind; the new name gets its terminator from these zeros.
    memset(pAggr->rgszSlaves[i], 0, sizeof(pAggr->rgszSlaves[i]));
    memcpy(pAggr->rgszSlaves[i], szName, strlen(szName));
    pAggr->nSlaves++;
    return 0;
}
