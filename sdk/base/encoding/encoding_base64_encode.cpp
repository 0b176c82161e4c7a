/*
 * Encodes three bytes at a time as four characters and pads a short last group with '='. The
 * result is 1 even when input was dropped for lack of room.
 */
#include <string.h>

#include "encoding_internal.h"
#include "orva/encoding.h"

extern "C" int ORVAEncodingBase64Encode(const void *pIn, size_t cbIn, char *szOut, size_t cbOut, int fStopAtNul)
{
    if (pIn == nullptr || szOut == nullptr) {
        return 0;
    }
    // The zero fill also supplies the terminator, provided a byte is left beyond the last group.
    memset(szOut, 0, cbOut);
    const uint8_t *pb = static_cast<const uint8_t *>(pIn);
    size_t iIn = 0;
    size_t iOut = 0;
    // Input beyond the room of the output is dropped at a group boundary.
    while (iIn < cbIn) {
        if (fStopAtNul && pb[iIn] == 0) {
            break;
        }
        if (cbOut - iOut < 4) {
            break;
        }
        const size_t cbGroup = cbIn - iIn < 3 ? cbIn - iIn : 3;
        const uint8_t a = pb[iIn];
        const uint8_t b = cbGroup > 1 ? pb[iIn + 1] : 0;
        const uint8_t c = cbGroup > 2 ? pb[iIn + 2] : 0;
        // A lone byte 77 gives the values 19 and 16, so "TQ==".
        szOut[iOut] = g_rgBase64Alphabet[a >> 2];
        szOut[iOut + 1] = g_rgBase64Alphabet[((a & 3) << 4) | (b >> 4)];
        szOut[iOut + 2] = cbGroup > 1 ? g_rgBase64Alphabet[((b & 15) << 2) | (c >> 6)] : '=';
        szOut[iOut + 3] = cbGroup > 2 ? g_rgBase64Alphabet[c & 63] : '=';
        iIn += cbGroup;
        iOut += 4;
    }
    return 1;
}
