/*
 * Creates an empty table as one zeroed block that holds the header, the slots and the string area.
 */
#include <stdlib.h>

#include "hash_internal.h"
#include "orva/errcheck.h"

extern "C" OLIBSZHASH *OLIBCSzHashAllocator(int nBuckets, int cbData)
{
    ORVA_CHECK_ARG_QUIET(0 < nBuckets, nullptr);
    ORVA_CHECK_ARG_QUIET(0 <= cbData, nullptr);
    auto *pshHash = static_cast<OLIBSZHASH *>(calloc(1, OLIB_HASH_SIZE(nBuckets, cbData)));
    if (pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pshHash->cbData = cbData;
    pshHash->cbFree = cbData;
    pshHash->nBuckets = nBuckets;
    pshHash->nUsed = 0;
    // Needs nBuckets set already, because the string area begins right after the last slot.
    pshHash->pFree = OLIBCSzHashIData(pshHash);
    return pshHash;
}
