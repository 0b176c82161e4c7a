/*
 * Closes holes by sliding the other item pointers down in order; strings stay put, so only pointer
 * slots are regained.
 */
#include "list_internal.h"

extern "C" void OLIBCSzListCompact(OLIBSZLIST *pslList)
{
    if (pslList == nullptr) {
        return;
    }
    int32_t nKept = 0;
    for (int32_t i = 0; i < pslList->nItem; i++) {
        if (pslList->item[i] != pslList->pEmpty) {
            pslList->item[nKept++] = pslList->item[i];
        }
    }
    pslList->cbFree += (pslList->nItem - nKept) * OLIB_LIST_ITEM_SIZE;
    pslList->nItem = nKept;
}
