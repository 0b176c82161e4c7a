#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceInfoPush(ORVASPACEINFO **ppList, ORVASPACEINFO *pInfo)
{
    if (ppList == nullptr || pInfo == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A record taken from another list must not drag that list's tail along.
    pInfo->pNext = nullptr;
    ORVASPACEINFO **ppTail = ppList;
    while (*ppTail != nullptr) {
        ppTail = &(*ppTail)->pNext;
    }
    *ppTail = pInfo;
    return 0;
}
