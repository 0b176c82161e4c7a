/*
 * Looks a string up by exact comparison, halving a list in strcmp order and walking an unsorted
 * one; a case-ignoring order is refused, since exact halving could miss there.
 */
#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCSzListFind(const OLIBSZLIST *pslList, const char *szText)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != szText, -1);
    ORVA_CHECK_ARG_QUIET(OLIB_LIST_SORT_CASE != pslList->sortMode, -1);
    if (pslList->sortMode == OLIB_LIST_SORT_STR) {
        int r = OLIBCSzListBinarySearch(pslList, pslList->nItem - 1, 0, szText, 0);
        return r >= 0 ? r : -1;
    }
    for (int32_t i = 0; i < pslList->nItem; i++) {
        // Without the address test, searching for "" would match a hole.
        if (pslList->item[i] != pslList->pEmpty && strcmp(szText, pslList->item[i]) == 0) {
            return i;
        }
    }
    return -1;
}
