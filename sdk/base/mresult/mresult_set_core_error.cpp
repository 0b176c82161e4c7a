/*
 * Stores the code of one item; idx must be below the count set by OLIBCMResultInit.
 */
#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" int OLIBCMResultSetCoreError(OLIBMRESULT *pMResult, uint32_t idx, uint32_t code)
{
    ORVA_CHECK_ARG(((void *)0) != pMResult, -1);
    ORVA_CHECK_ARG(idx < pMResult->nItems, -1);
    pMResult->rgCoreErrors[idx] = code;
    return 0;
}
