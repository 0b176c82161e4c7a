/*
 * Returns a pointer into the record itself, null when it has no items; growing the record can
 * invalidate it.
 */
#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" uint32_t *OLIBCMResultCoreErrorsGet(OLIBMRESULT *pMResult)
{
    ORVA_CHECK_ARG(((void *)0) != pMResult, nullptr);
    if (pMResult->nItems == 0) {
        return nullptr;
    }
    return pMResult->rgCoreErrors;
}
