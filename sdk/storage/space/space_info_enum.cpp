/*
 * Builds the list of spaces that pass a filter from two sources: the map records and the records
 * of spaces being built. Both are fetched, merged into one list, and then moved one by one into
 * the result or freed. *ppList must be null on entry and is set only on success, so a failed call
 * leaves the caller nothing to free.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/vspace.h"
#include "space_internal.h"

extern "C" int ORVASpaceInfoEnum(const ORVASPACEFILTER *pFilter, ORVASPACEINFO **ppList)
{
    if (ppList == nullptr || *ppList != nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A path naming a layer device stands for the space the layer is on.
    ORVASPACEFILTER filter = {};
    // Declared at function scope because filter.szPath may point into it until the last match
    // below.
    char szSpacePath[128];
    if (pFilter != nullptr) {
        filter = *pFilter;
        if (filter.szPath != nullptr &&
            ORVAVirtualSpaceLayerSpacepathGet(filter.szPath, szSpacePath, sizeof(szSpacePath)) == 0) {
            filter.szPath = szSpacePath;
        }
    }
    const ORVASPACEFILTER *pUse = pFilter != nullptr ? &filter : nullptr;

    ORVASPACEINFO *pMap = nullptr;
    if (orva::space::MapListGet(pUse, &pMap) != 0) {
        ORVA_LOG("Failed to enum spaces from mapping file");
        return -1;
    }
    ORVASPACEINFO *pBuild = nullptr;
    if (orva::space::BuildListGet(&pBuild) != 0) {
        ORVA_LOG("Failed to enum spaces from building file");
        ORVASpaceInfoFree(pMap);
        return -1;
    }
    // The merge can change a record's status and append spaces that MapListGet did not filter,
    // which is why the loop below applies the filter again.
    orva::space::BuildListMerge(pBuild, &pMap);
    ORVASpaceInfoFree(pBuild);

    ORVASPACEINFO *pList = nullptr;
    while (pMap != nullptr) {
        ORVASPACEINFO *pInfo = ORVASpaceSplitFromList(&pMap, pMap);
        if (pUse != nullptr && ORVASpaceFilterMatch(pUse, pInfo) != 1) {
            ORVASpaceInfoFree(pInfo);
            continue;
        }
        // A failed check is only logged; the record still goes into the result.
        if (ORVAVirtualSpaceInfoCheck(pInfo) != 0) {
            ORVA_LOG("failed to check virtual space. [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
        }
        ORVASpaceInfoPush(&pList, pInfo);
    }
    *ppList = pList;
    return ORVASpaceInfoCount(pList);
}
