/*
 * Counts the records by following pNext; a null list gives 0.
 */
#include "space_internal.h"

extern "C" int ORVASpaceInfoCount(const ORVASPACEINFO *pList)
{
    int n = 0;
    for (; pList != nullptr; pList = pList->pNext) {
        n++;
    }
    return n;
}
