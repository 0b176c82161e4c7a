/*
 * Counts the keys in slot order and, when given a list, pushes each one onto it.
 */
#include "hash_internal.h"

extern "C" int OLIBCSzHashEnumKey(const OLIBSZHASH *pshHash, OLIBSZLIST **ppslKeys)
{
    if (pshHash == nullptr) {
        return -1;
    }
    int nKeys = 0;
    // Stops once nUsed keys are seen, so the empty tail is not scanned.
    for (int32_t i = 0; i < pshHash->nBuckets && nKeys < pshHash->nUsed; i++) {
        const char *szKey = pshHash->slot[i].szKey;
        if (szKey == nullptr) {
            continue;
        }
        nKeys++;
        if (ppslKeys != nullptr && OLIBCSzListPush(ppslKeys, szKey) < 0) {
            return -1;
        }
    }
    return nKeys;
}
