/*
 * Builds an empty list in a single malloc block: item pointers grow up from the header, strings
 * grow down from the end, and cbFree counts the bytes between.
 */
#include <stdlib.h>

#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" OLIBSZLIST *OLIBCSzListAlloc(int cbSize)
{
    if (cbSize < OLIB_LIST_MIN_SIZE) {
        cbSize = OLIB_LIST_MIN_SIZE;
    }
    auto *pslList = static_cast<OLIBSZLIST *>(malloc(static_cast<size_t>(cbSize)));
    if (pslList == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pslList->cbTotal = cbSize;
    pslList->nItem = 0;
    pslList->cbFree = cbSize - OLIB_LIST_HDR_SIZE;
    pslList->sortMode = OLIB_LIST_SORT_NONE;
    pslList->pStrTop = OLIBCSzListIEnd(pslList);
    // Holes are recognised by this address, not by their text, so a stored "" must sit elsewhere.
    pslList->pEmpty = pslList->pStrTop - 1;
    *pslList->pEmpty = '\0';
    return pslList;
}
