/*
 * Points a DBT at the caller's bytes without copying them, so they must outlive its use.
 */
#include "orva/bdb.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbDbtSet(DBT *pDbt, const void *pData, size_t cbData)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDbt, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pData, -1);
    pDbt->data = const_cast<void *>(pData);
    pDbt->size = cbData;
    return 0;
}
