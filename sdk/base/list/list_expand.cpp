/*
 * Moves a list into a block twice as large and frees the old one, which ends the life of the
 * argument and of item pointers taken from it. On failure the old list remains.
 */
#include <stdlib.h>
#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" OLIBSZLIST *OLIBCSzListExpand(OLIBSZLIST *pslList)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pslList, nullptr);
    if (pslList->cbTotal > INT32_MAX / 2) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    OLIBSZLIST *pslNew = OLIBCSzListAlloc(pslList->cbTotal * 2);
    if (pslNew == nullptr) {
        return nullptr;
    }
    pslNew->nItem = pslList->nItem;
    pslNew->sortMode = pslList->sortMode;
    for (int32_t i = 0; i < pslList->nItem; i++) {
        const char *szItem = pslList->item[i];
        // A hole must point at the new block's own marker, or it would no longer compare as one.
        if (szItem == pslList->pEmpty || szItem == nullptr) {
            pslNew->item[i] = szItem == nullptr ? nullptr : pslNew->pEmpty;
            continue;
        }
        int32_t cbUsed;
        pslNew->item[i] = OLIBCSzListIStore(pslNew, szItem, strlen(szItem) + 1, &cbUsed);
    }
    // Measured from the actual gap, because storing a string leaves cbFree to the caller.
    pslNew->cbFree = static_cast<int32_t>(pslNew->pStrTop - reinterpret_cast<char *>(&pslNew->item[pslNew->nItem]));
    free(pslList);
    return pslNew;
}
