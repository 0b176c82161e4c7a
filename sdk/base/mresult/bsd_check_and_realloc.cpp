/*
 * Grows heap blocks on demand. OLIBCCheckAndRealloc allocates or enlarges the caller's block and
 * records its new size, going through OLIBCReallocf, which frees the old block when it cannot grow
 * it.
 */
#include <errno.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" void *OLIBCReallocf(void *pData, size_t cbSize)
{
    // Here a null result means the block was freed as asked, not that memory ran out.
    if (cbSize == 0) {
        free(pData);
        return nullptr;
    }
    if (pData == nullptr) {
        return malloc(cbSize);
    }
    void *pNew = realloc(pData, cbSize);
    if (pNew == nullptr) {
        free(pData);
    }
    return pNew;
}

extern "C" int OLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed)
{
    if (ppData == nullptr || pcbAlloc == nullptr || cbNeed == 0 ||
        (*ppData != nullptr && *pcbAlloc == 0)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Only a first block is zeroed; bytes gained by growing are not. Sizes are exact: 64 held and
    // 100 needed gives 100.
    if (*ppData == nullptr) {
        *ppData = calloc(1, cbNeed);
        if (*ppData == nullptr) {
            // Kept aside because setting the error may change errno, which %m reads.
            int err = errno;
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            errno = err;
            ORVA_LOG("NULL == *ppData, NULL == malloc(%zd). errno=%d/%m", cbNeed, err);
            return -1;
        }
    } else if (*pcbAlloc < cbNeed) {
        *ppData = OLIBCReallocf(*ppData, cbNeed);
        // The old block is already gone, so *ppData stays null and a later call starts afresh.
        if (*ppData == nullptr) {
            int err = errno;
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            errno = err;
            ORVA_LOG("NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%m", cbNeed, *pcbAlloc, err);
            return -1;
        }
    } else {
        return 0;
    }
    *pcbAlloc = cbNeed;
    return 0;
}
