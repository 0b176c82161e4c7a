/*
 * Appends a single record to the end of a meta list. Its old link is cleared first, so a chain of
 * records cannot be pushed in one call.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceMetaPush(ORVASPACEMETA **ppList, ORVASPACEMETA *pMeta)
{
    if (ppList == nullptr || pMeta == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    pMeta->pNext = nullptr;
    ORVASPACEMETA **ppTail = ppList;
    while (*ppTail != nullptr) {
        ppTail = &(*ppTail)->pNext;
    }
    *ppTail = pMeta;
    return 0;
}
