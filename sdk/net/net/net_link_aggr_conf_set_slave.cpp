/*
 * Rewrites one port's ifcfg file, either to join a bond or to stand alone again. The keys to set
 * and the keys to remove are gathered in two hashes, the current file is copied to a ".saved"
 * backup, and both hashes are then applied in a single call. Nothing is rolled back here; the
 * bond-wide writers restore their own snapshots when this returns -1.
 */
#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVANetLinkAggrConfSetSlave(const char *szIfName, int fEnslave, const char *szBond)
{
    ORVA_CHECK_ARG_QUIET(szIfName != nullptr, -1);
    // szBond matters only when joining; ORVANetLinkAggrConfDel passes null.
    ORVA_CHECK_ARG_QUIET(!fEnslave || (szBond != nullptr && szBond[0] != '\0'), -1);
    // Both names form or fill file paths and lines of the files.
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(szIfName, 16), -1);
    ORVA_CHECK_ARG_QUIET(!fEnslave || orva::NetIfNameUsable(szBond, 16), -1);
    orva::NetKeyHashes keys;
    if (!keys.Alloc()) {
        return -1;
    }
    const std::string path = orva::NetIfcfgPath(szIfName);
    bool fOk = OLIBCSzHashSetValue(&keys.pshSet, "DEVICE", szIfName) >= 0;
    if (fEnslave) {
        fOk = fOk && OLIBCSzHashSetValue(&keys.pshSet, "BOOTPROTO", "none") >= 0 &&
              OLIBCSzHashSetValue(&keys.pshSet, "USERCTL", "no") >= 0 &&
              OLIBCSzHashSetValue(&keys.pshSet, "MASTER", szBond) >= 0 &&
              OLIBCSzHashSetValue(&keys.pshSet, "SLAVE", "yes") >= 0;
        // A joined port keeps no address keys; the bond's file holds those settings.
        for (const char *szKey : {"IPADDR", "NETMASK", "NETWORK", "BROADCAST"}) {
            fOk = fOk && OLIBCSzHashSetValue(&keys.pshRemove, szKey, "") >= 0;
        }
    } else {
        fOk = fOk && ORVANetBootProtoDefaultSet(path.c_str(), &keys.pshSet) == 0;
        // Undoes the keys that joining adds, and also BONDING_OPTS, which the first port gets when
        // ORVANetLinkAggrConfDel copies the bond's file over it.
        for (const char *szKey : {"USERCTL", "BONDING_OPTS", "MASTER", "SLAVE"}) {
            fOk = fOk && OLIBCSzHashSetValue(&keys.pshRemove, szKey, "") >= 0;
        }
    }
    // An incomplete key set ends here, before the backup and the rewrite.
    if (!fOk) {
        return -1;
    }
    // The backup is best effort: a port without a file yet has none.
    orva::NetCopyForced(path.c_str(), orva::NetIfcfgPath(szIfName, ".saved").c_str());
    return OLIBCFileSetKeys(path.c_str(), keys.pshSet, keys.pshRemove, OLIB_FILE_LINE_FORMAT) < 0 ? -1 : 0;
}
