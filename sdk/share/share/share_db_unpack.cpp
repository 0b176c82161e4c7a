/*
 * Turns a packed value back into a share, the reverse of ORVAShareDBPack. The sizes and string
 * offsets are checked first, then the caller's block is grown if needed and filled. A value
 * refused by the checks leaves that block untouched.
 */
#include <endian.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "share_internal.h"

namespace {

uint32_t GetWord(const unsigned char *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return be32toh(v);
}

}  // namespace

extern "C" int ORVAShareDBUnPack(const void *pValue, size_t cbValue, ORVASHARE **ppShare)
{
    ORVA_CHECK_ARG_QUIET(pValue != nullptr && ppShare != nullptr, -1);
    const unsigned char *p = static_cast<const unsigned char *>(pValue);
    // The value comes from a file: every word is checked against the bytes
    // really there before anything is copied or pointed at.
    const uint32_t offArea = ORVA_SHARE_PACKED_HDR - 4;
    // A header alone is refused as well, since packing writes at least one byte of strings.
    if (cbValue <= ORVA_SHARE_PACKED_HDR || GetWord(p + 44) != cbValue) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    // The end of the strings, counted from byte 4. With 20 bytes of strings the value has 76 bytes
    // and this word is 72; taking off offArea, 52, gives the 20 back.
    const uint32_t cbRecord = GetWord(p + 48);
    if (cbRecord <= offArea || cbRecord > cbValue - 4) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    const size_t cbStrings = cbRecord - offArea;
    const char *pArea = reinterpret_cast<const char *>(p + ORVA_SHARE_PACKED_HDR);
    uint32_t rgOff[6];
    // Each offset must lie in the string area with a NUL at or after it. In the same example 71 is
    // the last byte, where empty fields point, and 72 is refused.
    for (int i = 0; i < 6; i++) {
        rgOff[i] = GetWord(p + 4 + 4 * i);
        if (rgOff[i] < offArea || rgOff[i] >= cbRecord ||
            memchr(pArea + (rgOff[i] - offArea), '\0', cbStrings - (rgOff[i] - offArea)) == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
    }
    void *pBlock = *ppShare;
    size_t cbBlock = pBlock != nullptr ? static_cast<ORVASHARE *>(pBlock)->cbCapacity : 0;
    const size_t cbNeed = sizeof(ORVASHARE) + cbStrings;
    const int grown = OLIBCCheckAndRealloc(&pBlock, &cbBlock, cbNeed);
    // A failed growth has freed the old block: the caller must not free it again.
    *ppShare = static_cast<ORVASHARE *>(pBlock);
    if (grown != 0) {
        ORVA_LOG("OLIBCCheckAndRealloc failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    ORVASHARE *pShare = static_cast<ORVASHARE *>(pBlock);
    // The strings sit right behind the structure in one block. Growing may move it, so pointers
    // taken from an earlier record must not be used after this call.
    char *pStr = reinterpret_cast<char *>(pShare + 1);
    memcpy(pStr, pArea, cbStrings);
    // Must keep the order in which ORVAShareDBPack writes the offsets.
    char **const rgpField[6] = {&pShare->szName,         &pShare->szComment,   &pShare->szPath,
                                &pShare->szInvalidUsers, &pShare->szWriteList, &pShare->szReadList};
    for (int i = 0; i < 6; i++) {
        *rgpField[i] = pStr + (rgOff[i] - offArea);
    }
    pShare->fType = static_cast<int32_t>(GetWord(p + 28));
    pShare->browseable = static_cast<int32_t>(GetWord(p + 32));
    pShare->ftpDisable = static_cast<int32_t>(GetWord(p + 36));
    pShare->status = GetWord(p + 40);
    pShare->cbCapacity = static_cast<uint32_t>(cbBlock);
    pShare->cbLength = static_cast<uint32_t>(cbNeed);
    pShare->cbEncKey = static_cast<int32_t>(GetWord(p + 52));
    return 0;
}
