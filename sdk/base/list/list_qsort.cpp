/*
 * Sorts the array of item pointers in place with qsort, so the texts themselves stay put.
 */
#include <stdlib.h>

#include "list_internal.h"

namespace {
int CompareStr(const void *pA, const void *pB)
{
    // qsort passes addresses of array slots, hence the dereference to reach each text.
    return OLIBCSzListICompare(*static_cast<char *const *>(pA), *static_cast<char *const *>(pB), false);
}

int CompareCase(const void *pA, const void *pB)
{
    return OLIBCSzListICompare(*static_cast<char *const *>(pA), *static_cast<char *const *>(pB), true);
}
}  // namespace

void OLIBCSzListIQSort(OLIBSZLIST *pslList, int mode)
{
    qsort(pslList->item, static_cast<size_t>(pslList->nItem), sizeof(char *),
          OLIBCSzListICaseMode(mode) ? CompareCase : CompareStr);
}
