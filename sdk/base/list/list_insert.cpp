/*
 * Stores a copy of a string at an index, filling any gap before it with holes; a sorted list picks
 * the place itself. Room is reserved before items change, and growing may replace *ppslList.
 */
#include <stdlib.h>
#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCSzListInsert(OLIBSZLIST **ppslList, int index, const char *szText)
{
    ORVA_CHECK_ARG_QUIET(nullptr != ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != *ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != szText, -1);
    ORVA_CHECK_ARG_QUIET(0 <= index, -1);

    OLIBSZLIST *pslList = *ppslList;
    if (pslList->sortMode != OLIB_LIST_SORT_NONE) {
        int r = OLIBCSzListBinarySearch(pslList, pslList->nItem - 1, 0, szText,
                                        OLIBCSzListICaseMode(pslList->sortMode));
        // An equal item's index puts the new string before it; otherwise ~r is the insertion
        // point.
        index = r >= 0 ? r : ~r;
    }
    size_t cbStr = strlen(szText) + 1;
    // With 3 items and index 5, 5 - 3 + 1 = 3 slots are needed: two holes and the string.
    int64_t nNewItems = index > pslList->nItem ? int64_t{index} - pslList->nItem + 1 : 1;
    int64_t cbNeed = OLIBCSzListIStrRoom(cbStr) + nNewItems * OLIB_LIST_ITEM_SIZE;

    char *szCopy = nullptr;
    orva::ScopeExit freeCopy([&] { free(szCopy); });
    if (OLIBCSzListIReserve(ppslList, cbNeed, &szText, &szCopy) != 0) {
        return -1;
    }
    // The block may have moved, so the earlier pointer must not be used again.
    pslList = *ppslList;

    int32_t cbUsed;
    char *pStr = OLIBCSzListIStore(pslList, szText, cbStr, &cbUsed);
    if (index < pslList->nItem) {
        memmove(&pslList->item[index + 1], &pslList->item[index],
                sizeof(char *) * static_cast<size_t>(pslList->nItem - index));
        pslList->nItem++;
    } else {
        for (int32_t i = pslList->nItem; i < index; i++) {
            pslList->item[i] = pslList->pEmpty;
        }
        pslList->nItem = index + 1;
    }
    pslList->item[index] = pStr;
    // Charges the bytes really used, which cbNeed may exceed.
    pslList->cbFree -= cbUsed + static_cast<int32_t>(nNewItems) * OLIB_LIST_ITEM_SIZE;
    return index;
}
