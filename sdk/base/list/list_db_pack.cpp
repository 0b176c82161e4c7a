#include <endian.h>
#include <stdlib.h>
#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

namespace {
void PutBe32(unsigned char *p, int64_t value)
{
    uint32_t be = htobe32(static_cast<uint32_t>(value));
    memcpy(p, &be, sizeof(be));
}
}  // namespace

extern "C" void *OLIBCListDBPack(const OLIBSZLIST *pslList, size_t cbSize)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pslList, nullptr);
    ORVA_CHECK_ARG_QUIET(0 != cbSize, nullptr);
    // The image is the whole block: fewer bytes would cut strings off, more
    // would read past it.
    ORVA_CHECK_ARG_QUIET(static_cast<size_t>(pslList->cbTotal) == cbSize, nullptr);

    const char *pBase = reinterpret_cast<const char *>(pslList);
    int64_t offStrTop = pslList->pStrTop - pBase;
    for (int32_t i = 0; i < pslList->nItem; i++) {
        // Only items inside the string area can become offsets (not the null
        // that ends a list turned into a string array).
        ORVA_CHECK_ARG_QUIET((pslList->item[i] >= pslList->pStrTop && pslList->item[i] <= pslList->pEmpty) ||
                                 pslList->item[i] == pslList->pEmpty,
                             nullptr);
    }

    auto *pPacked = static_cast<unsigned char *>(malloc(cbSize));
    if (pPacked == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    int64_t offItemsEnd = OLIB_LIST_PACKED_HDR_SIZE + int64_t{OLIB_LIST_PACKED_ITEM_SIZE} * pslList->nItem;
    PutBe32(pPacked + 0, pslList->cbTotal);
    PutBe32(pPacked + 4, pslList->nItem);
    PutBe32(pPacked + 8, offStrTop - offItemsEnd);
    PutBe32(pPacked + 12, pslList->sortMode);
    PutBe32(pPacked + 16, offStrTop);
    PutBe32(pPacked + 20, pslList->pEmpty - pBase);
    for (int32_t i = 0; i < pslList->nItem; i++) {
        PutBe32(pPacked + OLIB_LIST_PACKED_HDR_SIZE + OLIB_LIST_PACKED_ITEM_SIZE * i, pslList->item[i] - pBase);
    }
    // The free bytes are not the list's: no stale heap pointers in stored data.
    memset(pPacked + offItemsEnd, 0, static_cast<size_t>(offStrTop - offItemsEnd));
    memcpy(pPacked + offStrTop, pslList->pStrTop, cbSize - static_cast<size_t>(offStrTop));
    return pPacked;
}
