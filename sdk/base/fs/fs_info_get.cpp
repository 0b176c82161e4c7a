/*
 * Looks up one mount point by passing FSInfoGetAll a list of one item, then hands the record to
 * the caller, who releases it with FSInfoFree.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/list.h"

extern "C" int FSInfoGet(const char *szMountPoint, ORVAFSINFO **ppInfo)
{
    if (szMountPoint == nullptr || ppInfo == nullptr) {
        ORVA_LOG("bad parameter");
        return -1;
    }
    OLIBSZLIST *pslList = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    if (pslList == nullptr) {
        return -1;
    }
    orva::ScopeExit freeList([&pslList] { OLIBCSzListFree(pslList); });
    if (OLIBCSzListPush(&pslList, szMountPoint) < 0) {
        return -1;
    }
    ORVAFSINFO **rgpInfo = nullptr;
    int ret = FSInfoGetAll(pslList, &rgpInfo);
    if (rgpInfo == nullptr) {
        ORVA_LOG("FSInfoGetAll(): rgpFSInfo is NULL");
        return ret;
    }
    *ppInfo = rgpInfo[0];
    // Only the array goes; a result of 0 comes with a null record.
    free(rgpInfo);
    return ret;
}
