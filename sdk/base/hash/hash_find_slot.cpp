#include <string.h>

#include "hash_internal.h"

int OLIBCSzHashIFindSlot(const OLIBSZHASH *pshHash, const char *szKey)
{
    int32_t iStart = static_cast<int32_t>(OLIBCSzHashIIndex(szKey, pshHash->nBuckets));
    const OLIBSZHASHSLOT *pStart = &pshHash->slot[iStart];
    if ((pStart->szKey == nullptr && pStart->szValue == nullptr) ||
        (pStart->szKey != nullptr && strcmp(pStart->szKey, szKey) == 0)) {
        return iStart;
    }
    // The first free slot after the start (a tombstone in the start slot is
    // not taken), unless the key turns up further on.
    int32_t iFree = -1;
    for (int32_t i = iStart + 1 == pshHash->nBuckets ? 0 : iStart + 1; i != iStart;
         i = i + 1 == pshHash->nBuckets ? 0 : i + 1) {
        const OLIBSZHASHSLOT *pSlot = &pshHash->slot[i];
        if (pSlot->szKey == nullptr) {
            if (iFree < 0) {
                iFree = i;
            }
            if (pSlot->szValue == nullptr) {
                break;
            }
        } else if (strcmp(pSlot->szKey, szKey) == 0) {
            return i;
        }
    }
    // Every other slot holds a key: the start tombstone is all there is.
    if (iFree < 0 && pStart->szKey == nullptr) {
        iFree = iStart;
    }
    return iFree;
}
