/*
 * Finds a key by linear probing from its bucket, wrapping at the end. A slot without a key but
 * with a value is a tombstone and is stepped over, since the key may lie beyond it.
 */
#include <string.h>

#include "hash_internal.h"

int OLIBCSzHashILookup(const OLIBSZHASH *pshHash, const char *szKey)
{
    int32_t iStart = static_cast<int32_t>(OLIBCSzHashIIndex(szKey, pshHash->nBuckets));
    int32_t i = iStart;
    do {
        const OLIBSZHASHSLOT *pSlot = &pshHash->slot[i];
        if (pSlot->szKey == nullptr) {
            if (pSlot->szValue == nullptr) {
                return -1;  // empty: the probe ends
            }
        } else if (strcmp(pSlot->szKey, szKey) == 0) {
            return i;
        }
        i = i + 1 == pshHash->nBuckets ? 0 : i + 1;
    } while (i != iStart);
    return -1;
}
