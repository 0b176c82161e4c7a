/*
 * Replaces an item's text, in place when it fits the old one's bytes, otherwise in newly reserved
 * room. A sorted list then has the item moved, so the returned index can differ from the one
 * passed.
 */
#include <stdlib.h>
#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCSzListSet(OLIBSZLIST **ppslList, int index, const char *szText)
{
    ORVA_CHECK_ARG_QUIET(nullptr != ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != *ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != szText, -1);
    ORVA_CHECK_ARG_QUIET(0 <= index && index < (*ppslList)->nItem, -1);

    OLIBSZLIST *pslList = *ppslList;
    char *szOld = pslList->item[index];
    size_t cbStr = strlen(szText) + 1;
    // A hole has no text of its own to write over.
    if (szOld != pslList->pEmpty && szOld != nullptr && cbStr <= strlen(szOld) + 1) {
        // memmove, because szText may point into the old text itself.
        memmove(szOld, szText, cbStr);
    } else {
        char *szCopy = nullptr;
        orva::ScopeExit freeCopy([&] { free(szCopy); });
        if (OLIBCSzListIReserve(ppslList, OLIBCSzListIStrRoom(cbStr), &szText, &szCopy) != 0) {
            return -1;
        }
        // The reserve may have moved the block, so the old pslList must not be used from here.
        pslList = *ppslList;
        int32_t cbUsed;
        pslList->item[index] = OLIBCSzListIStore(pslList, szText, cbStr, &cbUsed);
        pslList->cbFree -= cbUsed;
    }
    if (pslList->sortMode == OLIB_LIST_SORT_NONE) {
        return index;
    }
    return OLIBCSzListIReposition(pslList, index);
}
