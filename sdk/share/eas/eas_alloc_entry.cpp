/*
 * Grows the entry table by count slots, or by EAS_GROW when count is 0, and zeroes the new slots
 * so that an unused one has a null szName.
 */
#include <stdlib.h>

#include "eas_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAEASAllocEntry(ORVAEASTREAM *pStream, int count)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr && count >= 0, -1);
    if (count == 0) {
        count = EAS_GROW;
    }
    // Counts are 16-bit in the file; anything far above is no stream.
    if (pStream->capacity > 0x10000 || count > 0x10000) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int32_t capacity = pStream->capacity + count;
    auto *pEntries =
        static_cast<ORVAEASENTRY *>(realloc(pStream->pEntries, sizeof(ORVAEASENTRY) * (size_t)capacity));
    // A failed realloc leaves the old block alone, so the stream keeps its table and capacity.
    if (pEntries == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    memset(pEntries + pStream->capacity, 0, sizeof(ORVAEASENTRY) * (size_t)count);
    pStream->pEntries = pEntries;
    pStream->capacity = capacity;
    return 0;
}
