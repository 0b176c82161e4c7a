// Packed share records as read back from the share database.
#include <endian.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "orva/share.h"

namespace {

// True when sz starts in the bytes after the fixed struct, within cbLength, and its NUL lies there
// too. The range test comes first, so memchr gets a positive length and never scans past the
// record.
bool Inside(const ORVASHARE *pShare, const char *sz)
{
    const char *pStart = reinterpret_cast<const char *>(pShare + 1);
    const char *pEnd = reinterpret_cast<const char *>(pShare) + pShare->cbLength;
    return sz >= pStart && sz < pEnd && memchr(sz, '\0', static_cast<size_t>(pEnd - sz)) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    // Into a fresh block, and into one a small record already holds.
    ORVASHARE seed = {};
    seed.szName = const_cast<char *>("s");
    seed.szPath = const_cast<char *>("/v");
    ORVASHARE *pReused = ORVAShareAlloc(&seed);
    ORVASHARE *pShare = nullptr;
    const int ret = ORVAShareDBUnPack(pData, cb, &pShare);
    // The outcome must not depend on whether the target starts as null or as an existing block.
    if (ORVAShareDBUnPack(pData, cb, &pReused) != ret) {
        abort();
    }
    if (ret != 0) {
        // A refused record still leaves both blocks to this caller, the reused one included.
        ORVAShareFree(pShare);
        ORVAShareFree(pReused);
        return 0;
    }
    const char *rgsz[6] = {pShare->szName,         pShare->szComment,   pShare->szPath,
                           pShare->szInvalidUsers, pShare->szWriteList, pShare->szReadList};
    for (const char *sz : rgsz) {
        if (!Inside(pShare, sz)) {
            abort();
        }
    }
    // Only used lengths are compared between the two: capacity may differ, since the reused block
    // had its own size before.
    if (pShare->cbLength > pShare->cbCapacity || pReused->cbLength != pShare->cbLength ||
        strcmp(pReused->szName, pShare->szName) != 0 || strcmp(pReused->szReadList, pShare->szReadList) != 0) {
        abort();
    }
    // Packed again and read back: the same record, compact.
    void *pValue = ORVAShareDBPack(pShare);
    if (pValue == nullptr) {
        abort();
    }
    uint32_t cbValue;
    // The packed form holds its total length at byte 44, big-endian: bytes 00 00 01 20 give 288.
    // memcpy avoids a misaligned read.
    memcpy(&cbValue, static_cast<char *>(pValue) + 44, 4);
    cbValue = be32toh(cbValue);
    ORVASHARE *pAgain = nullptr;
    // Strings that overlap in the input are packed apart: it may grow.
    if (ORVAShareDBUnPack(pValue, cbValue, &pAgain) != 0) {
        abort();
    }
    const char *rgszAgain[6] = {pAgain->szName,         pAgain->szComment,   pAgain->szPath,
                                pAgain->szInvalidUsers, pAgain->szWriteList, pAgain->szReadList};
    // rgsz points into pShare, so pShare must stay allocated until this loop is done.
    for (int i = 0; i < 6; i++) {
        if (strcmp(rgsz[i], rgszAgain[i]) != 0) {
            abort();
        }
    }
    if (pAgain->status != pShare->status || pAgain->fType != pShare->fType || pAgain->cbEncKey != pShare->cbEncKey) {
        abort();
    }
    for (void *p : {static_cast<void *>(pShare), static_cast<void *>(pReused), pValue, static_cast<void *>(pAgain)}) {
        ORVAShareFree(p);
    }
    return 0;
}
