/*
 * Grows the list until cbNeed bytes are free, and may move the block, so callers must reread
 * *ppslList. A text inside the block is duplicated first; the caller frees *pszCopy, even after a
 * failure.
 */
#include <stdlib.h>
#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

int OLIBCSzListIReserve(OLIBSZLIST **ppslList, int64_t cbNeed, const char **pszText, char **pszCopy)
{
    OLIBSZLIST *pslList = *ppslList;
    if (pslList->cbFree >= cbNeed) {
        return 0;
    }
    if (cbNeed > INT32_MAX - OLIB_LIST_HDR_SIZE) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Growth frees the block the text may live in.
    if (*pszText != nullptr && OLIBCSzListIInBlock(pslList, *pszText)) {
        *pszCopy = strdup(*pszText);
        if (*pszCopy == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pszText = *pszCopy;
    }
    while (pslList->cbFree < cbNeed) {
        OLIBSZLIST *pslNew = OLIBCSzListExpand(pslList);
        if (pslNew == nullptr) {
            return -1;
        }
        // Handed over after every step, so a later failed expansion leaves the caller with the
        // latest block.
        pslList = pslNew;
        *ppslList = pslList;
    }
    return 0;
}
