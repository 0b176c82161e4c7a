/*
 * Turns Base64 text into bytes, four characters to three, through g_rgBase64Decode. *pcbOut is the
 * room on entry and the count written on return, also when bad text or a lack of room stops the
 * loop early.
 */
#include "encoding_internal.h"
#include "orva/encoding.h"

extern "C" int ORVAEncodingBase64Decode(const char *szIn, size_t cbIn, void *pOut, size_t *pcbOut)
{
    if (szIn == nullptr || pOut == nullptr || pcbOut == nullptr) {
        return 0;
    }
    const uint8_t *pIn = reinterpret_cast<const uint8_t *>(szIn);
    uint8_t *pb = static_cast<uint8_t *>(pOut);
    size_t r = cbIn;
    size_t k = *pcbOut;
    size_t cbWritten = 0;
    // Padding is valid only where it ends the input.
    while (r >= 2) {
        const uint8_t v0 = g_rgBase64Decode[pIn[0]];
        const uint8_t v1 = g_rgBase64Decode[pIn[1]];
        if (v0 == ORVA_BASE64_NO_VALUE || v1 == ORVA_BASE64_NO_VALUE || k == 0) {
            break;
        }
        // For "TWFu" the first two values are 19 and 22, so this byte is (19 << 2) | 1 = 77, 'M'.
        pb[cbWritten++] = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
        k--;
        // A pair without its padding leaves r at 2, so the text is refused.
        if (r == 2) {
            break;
        }
        if (pIn[2] == '=') {
            if (r == 4 && pIn[3] == '=') {
                r = 0;
            }
            break;
        }
        const uint8_t v2 = g_rgBase64Decode[pIn[2]];
        if (v2 == ORVA_BASE64_NO_VALUE || k == 0) {
            break;
        }
        pb[cbWritten++] = static_cast<uint8_t>(((v1 & 15) << 4) | (v2 >> 2));
        k--;
        if (r == 3) {
            break;
        }
        if (pIn[3] == '=') {
            if (r == 4) {
                r = 0;
            }
            break;
        }
        const uint8_t v3 = g_rgBase64Decode[pIn[3]];
        if (v3 == ORVA_BASE64_NO_VALUE || k == 0) {
            break;
        }
        pb[cbWritten++] = static_cast<uint8_t>(((v2 & 3) << 6) | v3);
        k--;
        pIn += 4;
        r -= 4;
    }
    *pcbOut = cbWritten;
    // r reaches 0 only through whole groups or valid padding; empty text succeeds with no bytes.
    return r == 0 ? 1 : 0;
}
