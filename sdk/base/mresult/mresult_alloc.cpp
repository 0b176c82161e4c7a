/*
 * Allocates a zeroed record and notes its size in cbAlloc, which OLIBCMResultInit compares with
 * the room it needs.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" OLIBMRESULT *OLIBCMResultAlloc(void)
{
    auto *pMResult = static_cast<OLIBMRESULT *>(calloc(1, OLIB_MRESULT_ALLOC_SIZE));
    if (pMResult == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pMResult->cbAlloc = OLIB_MRESULT_ALLOC_SIZE;
    return pMResult;
}
