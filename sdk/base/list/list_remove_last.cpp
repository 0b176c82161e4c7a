/*
 * An empty list gives index -1, which OLIBCSzListRemove refuses with nullptr.
 */
#include "list_internal.h"
#include "orva/errcheck.h"

extern "C" char *OLIBCSzListRemoveLast(OLIBSZLIST *pslList)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pslList, nullptr);
    return OLIBCSzListRemove(pslList, pslList->nItem - 1);
}
