/*
 * Frees a volume list, reading each link before its record goes, and returns null.
 */
#include <stdlib.h>

#include "orva/volume.h"

extern "C" ORVAVOLINFOLIST *ORVAVolInfoListFree(ORVAVOLINFOLIST *pList)
{
    while (pList != nullptr) {
        ORVAVOLINFOLIST *pNext = pList->pNext;
        free(pList);
        pList = pNext;
    }
    return nullptr;
}
