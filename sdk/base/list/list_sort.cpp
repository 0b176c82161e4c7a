#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" void OLIBCSzListSort(OLIBSZLIST *pslList, int mode)
{
    if (pslList == nullptr) {
        return;
    }
    if (mode != OLIB_LIST_SORT_NONE && mode != OLIB_LIST_SORT_STR && mode != OLIB_LIST_SORT_CASE) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return;
    }
    // A list sorted the other way is out of order for the new mode's
    // binary searches: it is sorted again like an unsorted one.
    if (mode != OLIB_LIST_SORT_NONE && mode != pslList->sortMode) {
        OLIBCSzListCompact(pslList);
        OLIBCSzListIQSort(pslList, mode);
    }
    pslList->sortMode = mode;
}
