#include <endian.h>
#include <stdlib.h>
#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

namespace {
int64_t GetBe32(const unsigned char *p)
{
    uint32_t be;
    memcpy(&be, p, sizeof(be));
    return static_cast<int32_t>(be32toh(be));
}
}  // namespace

// A stored block that does not hold together is refused as wrong data.
#define CHECK_STORED(cond)                                                     \
    do {                                                                       \
        if (!(cond)) {                                                         \
            ORVA_ERR_SET(ORVA_ERR_READ);                                       \
            return nullptr;                                                    \
        }                                                                      \
    } while (0)

extern "C" OLIBSZLIST *OLIBCListDBUnpack(const void *pData, size_t cbSize)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pData, nullptr);
    CHECK_STORED(OLIB_LIST_PACKED_HDR_SIZE <= cbSize);
    CHECK_STORED(INT32_MAX >= cbSize);

    // Stored data is checked, not trusted: every offset must stay inside the
    // block and every string must end inside it.
    const auto *pPacked = static_cast<const unsigned char *>(pData);
    int64_t cbTotal = GetBe32(pPacked + 0);
    int64_t nItem = GetBe32(pPacked + 4);
    int64_t sortMode = GetBe32(pPacked + 12);
    int64_t offStrTop = GetBe32(pPacked + 16);
    int64_t offEmpty = GetBe32(pPacked + 20);
    CHECK_STORED(static_cast<int64_t>(cbSize) == cbTotal);
    CHECK_STORED(0 <= nItem && nItem <= (cbTotal - OLIB_LIST_PACKED_HDR_SIZE) / OLIB_LIST_PACKED_ITEM_SIZE);
    CHECK_STORED(OLIB_LIST_SORT_NONE == sortMode || OLIB_LIST_SORT_STR == sortMode ||
                 OLIB_LIST_SORT_CASE == sortMode);
    CHECK_STORED(OLIB_LIST_PACKED_HDR_SIZE + OLIB_LIST_PACKED_ITEM_SIZE * nItem <= offStrTop &&
                 offStrTop <= cbTotal);
    CHECK_STORED(cbTotal - 1 == offEmpty && 0 == pPacked[offEmpty]);
    for (int64_t i = 0; i < nItem; i++) {
        int64_t off = GetBe32(pPacked + OLIB_LIST_PACKED_HDR_SIZE + OLIB_LIST_PACKED_ITEM_SIZE * i);
        CHECK_STORED((offStrTop <= off && off <= offEmpty) || offEmpty == off);
    }

    // The same size unless the wider item pointers do not fit below the
    // strings; the strings keep their distance from the block's end.
    int64_t cbStrings = cbTotal - offStrTop;
    int64_t cbNew = cbTotal < OLIB_LIST_MIN_SIZE ? OLIB_LIST_MIN_SIZE : cbTotal;
    while (OLIB_LIST_HDR_SIZE + OLIB_LIST_ITEM_SIZE * nItem + cbStrings > cbNew) {
        cbNew *= 2;
    }
    if (cbNew > INT32_MAX) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    OLIBSZLIST *pslList = OLIBCSzListAlloc(static_cast<int>(cbNew));
    if (pslList == nullptr) {
        return nullptr;
    }
    char *pShift = OLIBCSzListIEnd(pslList) - cbTotal;  // block start of the packed strings
    pslList->pStrTop = pShift + offStrTop;
    memcpy(pslList->pStrTop, pPacked + offStrTop, static_cast<size_t>(cbStrings));
    pslList->nItem = static_cast<int32_t>(nItem);
    pslList->sortMode = static_cast<int32_t>(sortMode);
    for (int64_t i = 0; i < nItem; i++) {
        pslList->item[i] = pShift + GetBe32(pPacked + OLIB_LIST_PACKED_HDR_SIZE + OLIB_LIST_PACKED_ITEM_SIZE * i);
    }
    pslList->cbFree = static_cast<int32_t>(pslList->pStrTop - reinterpret_cast<char *>(&pslList->item[nItem]));
    return pslList;
}
