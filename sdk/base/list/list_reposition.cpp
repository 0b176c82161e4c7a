/*
 * Moves one changed item to its sorted place; the other items must already be in the order of
 * sortMode.
 */
#include <string.h>

#include "list_internal.h"

int OLIBCSzListIReposition(OLIBSZLIST *pslList, int index)
{
    char *szItem = pslList->item[index];
    int32_t nLast = pslList->nItem - 1;
    memmove(&pslList->item[index], &pslList->item[index + 1], sizeof(char *) * static_cast<size_t>(nLast - index));
    // Search the others: items 0 .. nLast - 1.
    int r = OLIBCSzListBinarySearch(pslList, nLast - 1, 0, szItem, OLIBCSzListICaseMode(pslList->sortMode));
    // A miss returns the complement of the insert position: -3 becomes 2.
    int pos = r >= 0 ? r : ~r;
    memmove(&pslList->item[pos + 1], &pslList->item[pos], sizeof(char *) * static_cast<size_t>(nLast - pos));
    pslList->item[pos] = szItem;
    return pos;
}
