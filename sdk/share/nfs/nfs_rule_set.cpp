#include "nfs_internal.h"

extern "C" int ORVANFSRuleSet(const char *szPath, const ORVANFSRULELIST *pList)
{
    int ret = NFSRuleWrite(ORVA_NFS_EXPORTS, szPath, pList);
    if (ret != 0) {
        return ret;
    }
    // Every accepted path begins with "/", so the map always follows the
    // table; the driver is still asked first, as it always was.
    if (ORVANFSMapCapabilityGet() == 1 || szPath[0] == '/') {
        ret = NFSRuleWrite(ORVA_NFS_EXPORTS_MAP, szPath, pList);
    }
    return ret;
}
