/*
 * Returns 1 only when the record has at least one item and all its core errors are zero; an empty
 * record gives 0.
 */
#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" int OLIBCMResultCoreSuccess(OLIBMRESULT *pMResult)
{
    ORVA_CHECK_ARG(((void *)0) != pMResult, 0);
    const uint32_t *pErrors = OLIBCMResultCoreErrorsGet(pMResult);
    if (pErrors == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < pMResult->nItems; i++) {
        if (pErrors[i] != 0) {
            return 0;
        }
    }
    return 1;
}
