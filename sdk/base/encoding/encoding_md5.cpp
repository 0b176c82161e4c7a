#include <string.h>

#include "encoding_internal.h"
#include "orva/encoding.h"

namespace {

inline uint32_t Rotl(uint32_t v, unsigned n)
{
    return (v << n) | (v >> (32 - n));
}

const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
const unsigned kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Transform(uint32_t rgState[4], const uint8_t rgBlock[64])
{
    uint32_t X[16];
    for (unsigned i = 0; i < 16; i++) {
        X[i] = static_cast<uint32_t>(rgBlock[4 * i]) | static_cast<uint32_t>(rgBlock[4 * i + 1]) << 8 |
               static_cast<uint32_t>(rgBlock[4 * i + 2]) << 16 | static_cast<uint32_t>(rgBlock[4 * i + 3]) << 24;
    }
    uint32_t a = rgState[0], b = rgState[1], c = rgState[2], d = rgState[3];
    for (unsigned i = 0; i < 64; i++) {
        uint32_t f;
        unsigned k;
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); k = i; break;
        case 1: f = (d & b) | (~d & c); k = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kT[i] + X[k], kS[i / 16][i % 4]);
        a = t;
    }
    rgState[0] += a;
    rgState[1] += b;
    rgState[2] += c;
    rgState[3] += d;
}

}  // namespace

extern "C" void ORVAEncodingMd5(const void *pData, size_t cb, uint8_t rgDigest[16])
{
    ORVAEncodingIMdFrame(Transform, pData, cb, rgDigest);
}
