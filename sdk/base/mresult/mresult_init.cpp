/*
 * Resets a record to n items that all start with the same code. Callers must go on with the
 * returned pointer: growing may move the block, and a failed growth has freed it.
 */
#include "mresult_internal.h"
#include "orva/errcheck.h"

extern "C" OLIBMRESULT *OLIBCMResultInit(OLIBMRESULT *pMResult, uint32_t n, uint32_t code)
{
    ORVA_CHECK_ARG(((void *)0) != pMResult, nullptr);
    if (pMResult->cbAlloc < OLIB_MRESULT_SIZE(n)) {
        pMResult = OLIBCMResultIExpand(pMResult, n);
        if (pMResult == nullptr) {
            return nullptr;
        }
    }
    pMResult->fPluginError = 0;
    pMResult->nItems = n;
    for (uint32_t i = 0; i < n; i++) {
        pMResult->rgCoreErrors[i] = code;
    }
    return pMResult;
}
