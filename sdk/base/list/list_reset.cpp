/*
 * Empties the list without shrinking its block; later stores overwrite the old texts from the end.
 */
#include "list_internal.h"

extern "C" void OLIBCSzListReset(OLIBSZLIST *pslList)
{
    if (pslList == nullptr) {
        return;
    }
    pslList->nItem = 0;
    pslList->pStrTop = OLIBCSzListIEnd(pslList);
    pslList->cbFree = pslList->cbTotal - OLIB_LIST_HDR_SIZE;
    *pslList->pEmpty = '\0';
}
