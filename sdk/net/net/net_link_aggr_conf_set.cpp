/*
 * Writes the ifcfg files that join two or more ports into a bond. The bond's file starts as a copy
 * of the first port's and receives the bonding keys; then ORVANetLinkAggrConfSetSlave points each
 * port's file at the bond. That order matters, because joining strips a port's address keys and
 * the copy would come too late. A failure after the snapshot goes through rollback, which restores
 * the files and returns -1.
 */
#include <errno.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"
#include "orva/file.h"

extern "C" int NetLinkAggrConfSet(const ORVALINKAGGR *pAggr)
{
    ORVA_CHECK_ARG_QUIET(pAggr != nullptr && pAggr->szBondName[0] != '\0', -1);
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(pAggr->szBondName, sizeof(pAggr->szBondName)), -1);
    ORVA_CHECK_ARG_QUIET(pAggr->nSlaves >= 2 && pAggr->nSlaves <= ORVA_LINKAGGR_SLAVES_MAX, -1);
    // NetBondOpts returns null outside modes 1 to 3, which refuses the record before any file is
    // touched.
    const char *szOpts = orva::NetBondOpts(pAggr->mode);
    ORVA_CHECK_ARG_QUIET(szOpts != nullptr, -1);
    for (int i = 0; i < pAggr->nSlaves; ++i) {
        ORVA_CHECK_ARG_QUIET(pAggr->rgszSlaves[i][0] != '\0', -1);
        ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(pAggr->rgszSlaves[i], sizeof(pAggr->rgszSlaves[i])), -1);
    }
    // Put back from what stood before this call, never from backups an
    // earlier change may have left.
    orva::NetFileSnapshot snapshot;
    if (!snapshot.Take(orva::NetBondFiles(pAggr, nullptr))) {
        return -1;
    }
    const std::string bondPath = orva::NetIfcfgPath(pAggr->szBondName);
    auto rollback = [&] {
        snapshot.Restore();
        return -1;
    };
    orva::NetKeyHashes keys;
    if (!keys.Alloc()) {
        return rollback();
    }
    // The bond takes over the first port's address settings.
    if (orva::NetCopyForced(orva::NetIfcfgPath(pAggr->rgszSlaves[0]).c_str(), bondPath.c_str()) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return rollback();
    }
    // The chain stops at the first failure, so the file is rewritten only once both key sets are
    // complete. MASTER and SLAVE are removed in case the first port's file, now copied, still
    // carried them from membership in a bond.
    if (ORVANetBootProtoDefaultSet(bondPath.c_str(), &keys.pshSet) != 0 ||
        OLIBCSzHashSetValue(&keys.pshSet, "DEVICE", pAggr->szBondName) < 0 ||
        OLIBCSzHashSetValue(&keys.pshSet, "ONBOOT", "yes") < 0 ||
        OLIBCSzHashSetValue(&keys.pshSet, "USERCTL", "no") < 0 ||
        OLIBCSzHashSetValue(&keys.pshSet, "BONDING_OPTS", szOpts) < 0 ||
        OLIBCSzHashSetValue(&keys.pshRemove, "MASTER", "") < 0 ||
        OLIBCSzHashSetValue(&keys.pshRemove, "SLAVE", "") < 0 ||
        OLIBCFileSetKeys(bondPath.c_str(), keys.pshSet, keys.pshRemove, OLIB_FILE_LINE_FORMAT) < 0) {
        return rollback();
    }
    for (int i = 0; i < pAggr->nSlaves; ++i) {
        if (ORVANetLinkAggrConfSetSlave(pAggr->rgszSlaves[i], 1, pAggr->szBondName) != 0) {
            return rollback();
        }
    }
    // Rewriting the ports left a ".saved" copy of each file. With all ports written these are no
    // longer needed, and one that cannot be deleted is only logged because the bond's
    // configuration is already complete.
    for (int i = 0; i < pAggr->nSlaves; ++i) {
        const std::string saved = orva::NetIfcfgPath(pAggr->rgszSlaves[i], ".saved");
        if (unlink(saved.c_str()) != 0 && errno != ENOENT) {
            ORVA_LOG("Failed to remove %s: %m", saved.c_str());
        }
    }
    return 0;
}
