#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" char *OLIBCSzListRemove(OLIBSZLIST *pslList, int index)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pslList, nullptr);
    ORVA_CHECK_ARG_QUIET(0 <= index && index < pslList->nItem, nullptr);
    char *szRemoved = pslList->item[index];
    // With five items and index 2, the 5 - 2 - 1 = 2 pointers behind it move down.
    memmove(&pslList->item[index], &pslList->item[index + 1],
            sizeof(char *) * static_cast<size_t>(pslList->nItem - index - 1));
    pslList->nItem--;
    // Only the pointer slot becomes free; the text's bytes stay, so the returned pointer still
    // reads it.
    pslList->cbFree += OLIB_LIST_ITEM_SIZE;
    return szRemoved;
}
