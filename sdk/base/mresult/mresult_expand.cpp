/*
 * Reallocates a record with room for n items; on failure the old block is freed, so the caller's
 * pointer is dead.
 */
#include "mresult_internal.h"
#include "orva/errcheck.h"

OLIBMRESULT *OLIBCMResultIExpand(OLIBMRESULT *pMResult, uint32_t n)
{
    // Rounds up to a multiple of 8 that is strictly larger: 40 becomes 48, and so does 41.
    size_t cbNew = (OLIB_MRESULT_SIZE(n) & ~static_cast<size_t>(7)) + 8;
    auto *pNew = static_cast<OLIBMRESULT *>(OLIBCReallocf(pMResult, cbNew));
    if (pNew == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    return pNew;
}
