#include "hash_internal.h"

bool OLIBCSzHashIRebuildDue(const OLIBSZHASH *pshHash, int64_t cbNeed, int64_t *pnBuckets, int64_t *pcbData)
{
    bool fDue = false;
    *pnBuckets = pshHash->nBuckets;
    *pcbData = pshHash->cbData;
    // Tombstones count as free here, because nUsed counts keys only.
    float ratio = static_cast<float>(pshHash->nBuckets - pshHash->nUsed) / static_cast<float>(pshHash->nBuckets);
    if (ratio < 0.25f) {
        fDue = true;
        *pnBuckets = 4 * int64_t{pshHash->nBuckets} - 5;
        if (*pnBuckets <= pshHash->nBuckets) {
            *pnBuckets = 4 * int64_t{pshHash->nBuckets};  // a single slot
        }
    }
    if (pshHash->cbFree <= cbNeed) {
        fDue = true;
        // With 100 data bytes, 7 buckets, 5 keys and cbNeed 30, a key averages 20 bytes and the
        // new size is 100 + 2 * 20 + 30 = 170.
        int64_t cbPerKey = pshHash->nUsed == 0
                               ? cbNeed
                               : static_cast<int64_t>(static_cast<float>(pshHash->cbData) /
                                                      static_cast<float>(pshHash->nUsed));
        *pcbData = pshHash->cbData + (int64_t{pshHash->nBuckets} - pshHash->nUsed) * cbPerKey + cbNeed;
    }
    return fDue;
}
