#include <stdio.h>
#include <string.h>

#include "orva/share.h"
#include "orva/volume.h"
#include "nfs_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANFSRuleChangePath(const char *szTable, const char *szOld, const char *szNew)
{
    // A new path the list cannot hold whole would move the rules to a cut path.
    if (szTable == nullptr || szTable[0] == '\0' || !NFSPathAccepted(szOld) || !NFSPathAccepted(szNew) ||
        strlen(szNew) >= ORVA_NFS_LIST_PATH_SIZE || !ORVAVolumePathIsOnVolume(szNew)) {
        ORVA_LOG("Bad Parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ORVANFSRULELIST *pList = nullptr;
    int rc = ORVANFSRuleGet(szTable, szOld, &pList);
    if (rc < 0) {
        ORVA_LOG("Failed to get NFS rule by %s", szOld);
        return -1;
    }
    if (rc == 0) {
        return 0;
    }
    // The list comes in reverse table order; turned back, the clients keep
    // their order at the new path.
    ORVANFSRULE *pReversed = nullptr;
    for (ORVANFSRULE *pRule = pList->pRule; pRule != nullptr;) {
        ORVANFSRULE *pNext = pRule->pNext;
        pRule->pNext = pReversed;
        pReversed = pRule;
        pRule = pNext;
    }
    pList->pRule = pReversed;
    snprintf(pList->szPath, sizeof(pList->szPath), "%s", szNew);

    int ret = 0;
    if (ORVANFSRuleSet(szOld, pList) != 0) {
        ORVA_LOG("Failed to set path NFS rule from %s to %s", szOld, szNew);
        ret = -1;
    }
    ORVANFSRuleListFree(pList);
    return ret;
}
