#include "hash_internal.h"

extern "C" const char *OLIBCSzHashGetValue(const OLIBSZHASH *pshHash, const char *szKey)
{
    if (pshHash == nullptr || szKey == nullptr) {
        return nullptr;
    }
    int i = OLIBCSzHashILookup(pshHash, szKey);
    // The text lies inside the block, so a rebuild in OLIBCSzHashSetValue invalidates it.
    return i < 0 ? nullptr : pshHash->slot[i].szValue;
}
