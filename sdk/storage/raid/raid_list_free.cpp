/*
 * Frees the nodes of a list together with the array record each holds.
 */
#include <stdlib.h>

#include "orva/raid.h"

extern "C" void ORVARaidListFree(ORVARAIDLIST *pList)
{
    while (pList != nullptr) {
        ORVARAIDLIST *pNext = pList->pNext;
        ORVARaidInfoFree(pList->pInfo);
        free(pList);
        pList = pNext;
    }
}
