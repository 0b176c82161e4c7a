/*
 * Inserts at index 0 through OLIBCSzListInsert; a null argument gives -1 before the list is
 * touched.
 */
#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCSzListPushFront(OLIBSZLIST **ppslList, const char *szText)
{
    ORVA_CHECK_ARG_QUIET(nullptr != ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != *ppslList, -1);
    ORVA_CHECK_ARG_QUIET(nullptr != szText, -1);
    return OLIBCSzListInsert(ppslList, 0, szText);
}
