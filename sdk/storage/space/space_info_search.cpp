/*
 * Finds the first record of a list that passes a filter. What comes back through ppFound points
 * into the list and is not a copy, so it must not be freed on its own. ppFound may be null when
 * only the yes or no matters.
 */
#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceInfoSearch(const ORVASPACEINFO *pList, const ORVASPACEFILTER *pFilter,
                                   ORVASPACEINFO **ppFound)
{
    if (pFilter == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    for (const ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        if (ORVASpaceFilterMatch(pFilter, p) == 1) {
            if (ppFound != nullptr) {
                *ppFound = const_cast<ORVASPACEINFO *>(p);
            }
            return 1;
        }
    }
    if (ppFound != nullptr) {
        *ppFound = nullptr;
    }
    return 0;
}
