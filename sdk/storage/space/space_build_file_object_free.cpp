/*
 * Frees a chain of build records with their lists, reading each link before its record goes; null
 * does nothing.
 */
#include <stdlib.h>

#include "space_internal.h"

extern "C" void ORVASpaceBuildFileObjectFree(ORVABUILDFILE *pList)
{
    while (pList != nullptr) {
        ORVABUILDFILE *pNext = pList->pNext;
        OLIBCSzListFree(pList->pslBuildingDevices);
        OLIBCSzListFree(pList->pslDisks);
        free(pList);
        pList = pNext;
    }
}
