/*
 * Presents a bond's creation or removal to plugins as a change of interface names, with the bond
 * on one side and its ports on the other. The work of setting the arguments is left to
 * ORVANetIfnameChangeArgsSet; a kind other than 0 or 1 gives -1.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int LinkAggrPluginArgsSet(PLUGIN_COMMON_DATA *pCtx, int kind, const ORVALINKAGGR *pAggr, int result)
{
    if (pCtx == nullptr || pAggr == nullptr || pAggr->nSlaves < 0 || pAggr->nSlaves > ORVA_LINKAGGR_SLAVES_MAX) {
        return -1;
    }
    // Fields copied out terminated, whatever the caller's record holds.
    char rgszSlaves[ORVA_LINKAGGR_SLAVES_MAX][17] = {};
    const char *rgpSlaves[ORVA_LINKAGGR_SLAVES_MAX];
    for (int i = 0; i < pAggr->nSlaves; ++i) {
        // Each buffer is zeroed and has 17 bytes, so a field filled to its last byte still ends in
        // a zero.
        memcpy(rgszSlaves[i], pAggr->rgszSlaves[i], sizeof(pAggr->rgszSlaves[i]));
        rgpSlaves[i] = rgszSlaves[i];
    }
    char szBond[17] = {};
    memcpy(szBond, pAggr->szBondName, sizeof(pAggr->szBondName));
    const char *rgpBond[1] = {szBond};
    switch (kind) {
    case 0:  // creation: the ports go, the bond comes
        return ORVANetIfnameChangeArgsSet(pCtx, rgpSlaves, pAggr->nSlaves, rgpBond, 1, result);
    case 1:  // removal
        // For bond0 with ports eth0 and eth1, ORIGIN_IFNAME is bond0 and IFNAME is eth0, eth1.
        return ORVANetIfnameChangeArgsSet(pCtx, rgpBond, 1, rgpSlaves, pAggr->nSlaves, result);
    default:
        return -1;
    }
}
