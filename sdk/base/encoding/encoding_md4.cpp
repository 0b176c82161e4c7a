/*
 * Supplies the MD4 block transform and hands it to ORVAEncodingIMdFrame, which does the padding
 * and output. Transform mixes one 64-byte block into the state in three rounds of 16 steps.
 */
#include <string.h>

#include "encoding_internal.h"

namespace {

inline uint32_t Rotl(uint32_t v, unsigned n)
{
    // n must be 1 to 31, as a shift by 32 is undefined.
    return (v << n) | (v >> (32 - n));
}

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

void Transform(uint32_t rgState[4], const uint8_t rgBlock[64])
{
    uint32_t X[16];
    for (unsigned i = 0; i < 16; i++) {
        X[i] = static_cast<uint32_t>(rgBlock[4 * i]) | static_cast<uint32_t>(rgBlock[4 * i + 1]) << 8 |
               static_cast<uint32_t>(rgBlock[4 * i + 2]) << 16 | static_cast<uint32_t>(rgBlock[4 * i + 3]) << 24;
    }
    uint32_t a = rgState[0], b = rgState[1], c = rgState[2], d = rgState[3];

    static const unsigned kS1[4] = {3, 7, 11, 19};
    for (unsigned i = 0; i < 16; i++) {
        const uint32_t t = Rotl(a + F(b, c, d) + X[i], kS1[i % 4]);
        // Moving the variables along lets one formula serve each step; after 16 steps every
        // variable is back in its own role.
        a = d; d = c; c = b; b = t;
    }
    static const unsigned kS2[4] = {3, 5, 9, 13};
    for (unsigned i = 0; i < 16; i++) {
        // Reads the words column by column: 0, 4, 8, 12, then 1, 5 and so on; i = 6 gives 2 * 4 +
        // 1 = 9.
        const unsigned k = (i % 4) * 4 + i / 4;
        const uint32_t t = Rotl(a + G(b, c, d) + X[k] + 0x5A827999u, kS2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static const unsigned kS3[4] = {3, 9, 11, 15};
    static const unsigned kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (unsigned i = 0; i < 16; i++) {
        const uint32_t t = Rotl(a + H(b, c, d) + X[kOrder3[i]] + 0x6ED9EBA1u, kS3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    rgState[0] += a;
    rgState[1] += b;
    rgState[2] += c;
    rgState[3] += d;
    // X is a copy of the message, so it is wiped before the stack is reused.
    explicit_bzero(X, sizeof(X));
}

}  // namespace

void ORVAEncodingIMd4(const void *pData, size_t cb, uint8_t rgDigest[16])
{
    ORVAEncodingIMdFrame(Transform, pData, cb, rgDigest);
}
