/*
 * Frees a whole list, reading each pNext before its node goes.
 */
#include <stdlib.h>

#include "orva/raid.h"

extern "C" void ORVARaidDiskListFree(ORVARAIDDISK *pList)
{
    while (pList != nullptr) {
        ORVARAIDDISK *pNext = pList->pNext;
        free(pList);
        pList = pNext;
    }
}
