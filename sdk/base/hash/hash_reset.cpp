#include "hash_internal.h"

extern "C" void OLIBCSzHashReset(OLIBSZHASH *pshHash)
{
    if (pshHash == nullptr) {
        return;
    }
    // Value pointers stay, so used slots become tombstones; their old texts are overwritten by
    // later stores.
    for (int32_t i = 0; i < pshHash->nBuckets; i++) {
        pshHash->slot[i].szKey = nullptr;
    }
    pshHash->nUsed = 0;
    pshHash->cbFree = pshHash->cbData;
    pshHash->pFree = OLIBCSzHashIData(pshHash);
}
