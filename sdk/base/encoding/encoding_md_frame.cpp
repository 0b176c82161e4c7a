/*
 * Runs the whole blocks straight from the caller's data, then one or two padded blocks from a
 * local buffer, through the given transform.
 */
#include <string.h>

#include "encoding_internal.h"

void ORVAEncodingIMdFrame(void (*pfnTransform)(uint32_t rgState[4], const uint8_t rgBlock[64]), const void *pData,
                          size_t cb, uint8_t rgDigest[16])
{
    uint32_t rgState[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    const uint8_t *p = static_cast<const uint8_t *>(pData);
    size_t cbLeft = cb;
    while (cbLeft >= 64) {
        pfnTransform(rgState, p);
        p += 64;
        cbLeft -= 64;
    }
    // Padding: 0x80, zeros, and the bit length (64-bit little-endian).
    uint8_t rgTail[128] = {};
    // With nothing left p may be null, which memcpy must not be given.
    if (cbLeft > 0) {
        memcpy(rgTail, p, cbLeft);
    }
    rgTail[cbLeft] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit: 55 left over fill exactly 64, while 56 need a
    // second block.
    const size_t cbTail = cbLeft < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(cb) * 8u;
    for (unsigned i = 0; i < 8; i++) {
        rgTail[cbTail - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    pfnTransform(rgState, rgTail);
    if (cbTail == 128) {
        pfnTransform(rgState, rgTail + 64);
    }
    for (unsigned i = 0; i < 16; i++) {
        rgDigest[i] = static_cast<uint8_t>(rgState[i / 4] >> (8 * (i % 4)));
    }
    // The data may be a password.
    explicit_bzero(rgTail, sizeof(rgTail));
    explicit_bzero(rgState, sizeof(rgState));
}
