/*
 * Frees a whole meta list, taking each link before its record is freed; a null list does nothing.
 */
#include <stdlib.h>

#include "space_internal.h"

extern "C" void ORVASpaceMetaFree(ORVASPACEMETA *pList)
{
    while (pList != nullptr) {
        ORVASPACEMETA *pNext = pList->pNext;
        free(pList);
        pList = pNext;
    }
}
