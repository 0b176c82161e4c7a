/*
 * Builds the list of running arrays. ORVARaidPathEnum supplies the paths, ORVARaidInfoGet
 * describes each one, and the records found go into a list that the caller frees. The result is
 * the number of records in it.
 */
#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidInfoEnum(ORVARAIDLIST **ppList)
{
    ORVA_CHECK_ARG_QUIET(ppList != nullptr, -1);
    OLIBSZLIST *pslPaths = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    if (pslPaths == nullptr) {
        RAID_DLOG("Failed to allocate list, errno=0x%X.\n", OLIBCErrGet());
        return -1;
    }
    // Captured by reference because ORVARaidPathEnum gets the address of this pointer and could
    // change it.
    orva::ScopeExit freePaths([&pslPaths] { OLIBCSzListFree(pslPaths); });
    if (ORVARaidPathEnum(&pslPaths) < 0) {
        RAID_DLOG("failed to enum RAID Path");
        return -1;
    }
    ORVARAIDLIST *pList = nullptr;
    int cInfo = 0;
    for (int i = 0; i < pslPaths->nItem; i++) {
        const char *szPath = OLIBCSzListGet(pslPaths, i);
        RAID_INFO *pInfo = nullptr;
        int ret = ORVARaidInfoGet(szPath, &pInfo);
        if (ret < 0) {
            uint32_t err = OLIBCErrGet();
            // These errors concern a path without a usable array, which is skipped below. Other
            // errors discard the list built so far and fail the call.
            if (err != ORVA_ERR_RAID_BAD_PATH && err != ORVA_ERR_OPEN && err != ORVA_ERR_RAID_NO_ARRAY) {
                RAID_DLOG("Failed to get RAID information %s, errno=0X%X", szPath, err);
                ORVARaidListFree(pList);
                RAID_DLOG("failed to enum RAID info");
                return -1;
            }
        }
        if (ret <= 0) {
            RAID_DLOG("RAID not exist %s", szPath);
            continue;
        }
        if (ORVARaidListPush(&pList, pInfo) != 0) {
            // The list did not take the record, so it is still ours to free.
            ORVARaidInfoFree(pInfo);
            continue;
        }
        cInfo++;
    }
    *ppList = pList;
    return cInfo;
}
