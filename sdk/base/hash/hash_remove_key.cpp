#include "hash_internal.h"

extern "C" const char *OLIBCSzHashRemoveKey(OLIBSZHASH *pshHash, const char *szKey)
{
    if (pshHash == nullptr || szKey == nullptr) {
        return nullptr;
    }
    int i = OLIBCSzHashILookup(pshHash, szKey);
    if (i < 0) {
        return nullptr;
    }
    // The value pointer stays: it marks the slot as a tombstone.
    pshHash->slot[i].szKey = nullptr;
    pshHash->nUsed--;
    return pshHash->slot[i].szValue;
}
