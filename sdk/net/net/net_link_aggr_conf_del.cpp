/*
 * Takes a bond's configuration apart: the bond's ifcfg file is copied over the first port's, each
 * named port is rewritten as a plain interface, and the bond's file is removed. A snapshot taken
 * before the first write is restored when any of these steps fails.
 */
#include <errno.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

extern "C" int ORVANetLinkAggrConfDel(const ORVALINKAGGR *pAggr)
{
    ORVA_CHECK_ARG_QUIET(pAggr != nullptr && pAggr->szBondName[0] != '\0', -1);
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(pAggr->szBondName, sizeof(pAggr->szBondName)), -1);
    // The bond's file goes back to its first port: there must be one.
    ORVA_CHECK_ARG_QUIET(pAggr->nSlaves >= 1 && pAggr->nSlaves <= ORVA_LINKAGGR_SLAVES_MAX, -1);
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(pAggr->rgszSlaves[0], sizeof(pAggr->rgszSlaves[0])), -1);
    // Later port names may be empty and are skipped below; the first may not be, as it receives
    // the bond's settings.
    for (int i = 1; i < pAggr->nSlaves; ++i) {
        ORVA_CHECK_ARG_QUIET(pAggr->rgszSlaves[i][0] == '\0' ||
                                 orva::NetIfNameUsable(pAggr->rgszSlaves[i], sizeof(pAggr->rgszSlaves[i])),
                             -1);
    }
    // Put back from what stood before this call, never from backups an
    // earlier change may have left.
    orva::NetFileSnapshot snapshot;
    if (!snapshot.Take(orva::NetBondFiles(pAggr, nullptr))) {
        return -1;
    }
    const std::string bondPath = orva::NetIfcfgPath(pAggr->szBondName);
    bool fOk = true;
    // The bond's own keys, such as DEVICE and BONDING_OPTS, come along with the copy. The loop
    // below replaces or removes them, so the copy has to come first.
    if (orva::NetCopyForced(bondPath.c_str(), orva::NetIfcfgPath(pAggr->rgszSlaves[0]).c_str()) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        fOk = false;
    }
    for (int i = 0; fOk && i < pAggr->nSlaves; ++i) {
        if (pAggr->rgszSlaves[i][0] != '\0' && ORVANetLinkAggrConfSetSlave(pAggr->rgszSlaves[i], 0, nullptr) != 0) {
            fOk = false;
        }
    }
    // Removal is the last step, since the copy above reads this file; a file already gone (ENOENT)
    // counts as removed.
    if (fOk && unlink(bondPath.c_str()) != 0 && errno != ENOENT) {
        ORVA_LOG("Failed to remove %s: %m", bondPath.c_str());
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        fOk = false;
    }
    if (!fOk) {
        snapshot.Restore();
        return -1;
    }
    return 0;
}
