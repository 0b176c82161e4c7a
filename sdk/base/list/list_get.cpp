/*
 * Hands out the stored pointer, not a copy; expanding or freeing the list invalidates it.
 */
#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" const char *OLIBCSzListGet(const OLIBSZLIST *pslList, int index)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pslList, nullptr);
    ORVA_CHECK_ARG_QUIET(0 <= index && index < pslList->nItem, nullptr);
    return pslList->item[index];
}
