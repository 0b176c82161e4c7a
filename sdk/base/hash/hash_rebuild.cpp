/*
 * Moves the live keys into a newly allocated block and frees the old one. Pointers into the old
 * block and old slot numbers are invalid afterwards.
 */
#include <stdlib.h>
#include <string.h>

#include "hash_internal.h"
#include "orva/errcheck.h"

OLIBSZHASH *OLIBCSzHashIRebuild(OLIBSZHASH *pshHash, int64_t nBuckets, int64_t cbData)
{
    if (nBuckets > INT32_MAX || cbData > INT32_MAX) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    OLIBSZHASH *pshNew = OLIBCSzHashAllocator(static_cast<int>(nBuckets), static_cast<int>(cbData));
    if (pshNew == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < pshHash->nBuckets; i++) {
        const OLIBSZHASHSLOT *pOld = &pshHash->slot[i];
        if (pOld->szKey == nullptr) {
            continue;
        }
        // Bucket numbers depend on nBuckets, so each key is placed anew. The result is not
        // checked: the new table must have at least as many slots as the old one has keys.
        int iNew = OLIBCSzHashIFindSlot(pshNew, pOld->szKey);
        OLIBSZHASHSLOT *pSlot = &pshNew->slot[iNew];
        pSlot->szKey = OLIBCSzHashIStore(pshNew, pOld->szKey, strlen(pOld->szKey) + 1);
        pSlot->szValue = OLIBCSzHashIStore(pshNew, pOld->szValue, strlen(pOld->szValue) + 1);
        pshNew->nUsed++;
    }
    free(pshHash);
    return pshNew;
}
