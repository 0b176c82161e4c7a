/*
 * Appends by passing the current item count as the insert position, one past the last index.
 */
#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCSzListPush(OLIBSZLIST **ppslList, const char *szText)
{
    ORVA_CHECK_ARG_QUIET(nullptr != ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != *ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != szText, -1);
    return OLIBCSzListInsert(ppslList, (*ppslList)->nItem, szText);
}
