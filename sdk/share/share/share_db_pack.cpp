#include <endian.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

void PutWord(unsigned char *p, uint32_t v)
{
    v = htobe32(v);
    memcpy(p, &v, 4);
}

}  // namespace

extern "C" void *ORVAShareDBPack(const ORVASHARE *pShare)
{
    ORVA_CHECK_ARG_QUIET(pShare != nullptr, nullptr);
    // Built from the fields, never copied from the block: a record in a
    // larger reused block would carry stale heap bytes into the file.
    ShareIStrings strings;
    ShareIStringsGet(pShare, &strings);
    // Empty fields point at the area's last byte: it must exist.
    const size_t cbStrings = strings.cbStrings > 0 ? strings.cbStrings : 1;
    const size_t cbValue = ORVA_SHARE_PACKED_HDR + cbStrings;
    unsigned char *pValue = static_cast<unsigned char *>(calloc(1, cbValue));
    if (pValue == nullptr) {
        ORVA_LOG("errno=%d/%m, malloc failed.\n", errno);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Offsets count from byte 4, where the 52-byte header starts.
    const uint32_t offArea = ORVA_SHARE_PACKED_HDR - 4;
    const uint32_t offLast = offArea + static_cast<uint32_t>(cbStrings) - 1;
    size_t top = cbStrings;
    for (int i = 0; i < 6; i++) {
        uint32_t off = offLast;
        if (strings.rgcch[i] > 0) {
            top -= strings.rgcch[i] + 1;
            memcpy(pValue + ORVA_SHARE_PACKED_HDR + top, strings.rgsz[i], strings.rgcch[i] + 1);
            off = offArea + static_cast<uint32_t>(top);
        }
        PutWord(pValue + 4 + 4 * i, off);
    }
    PutWord(pValue + 28, static_cast<uint32_t>(pShare->fType));
    PutWord(pValue + 32, static_cast<uint32_t>(pShare->browseable));
    PutWord(pValue + 36, static_cast<uint32_t>(pShare->ftpDisable));
    PutWord(pValue + 40, pShare->status);
    PutWord(pValue + 44, static_cast<uint32_t>(cbValue));
    PutWord(pValue + 48, offArea + static_cast<uint32_t>(cbStrings));
    PutWord(pValue + 52, static_cast<uint32_t>(pShare->cbEncKey));
    return pValue;
}
