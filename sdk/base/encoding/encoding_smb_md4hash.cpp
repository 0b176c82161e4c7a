#include <string.h>

#include "encoding_internal.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"

/* The Windows form of a password: 128 UTF-16 units at most, the last one 0. */
static constexpr unsigned kMaxUnits = 128;

namespace {

/* UTF-8 into UTF-16 units up to and with the NUL, at most kMaxUnits; the
 * number of characters before a bad one, or -1 when all was well. */
int ToUtf16(const uint8_t *p, uint16_t rgUnits[kMaxUnits])
{
    for (unsigned n = 0; n < kMaxUnits; n++) {
        uint16_t u;
        if (p[0] < 0x80) {
            u = p[0];
            p += 1;
        } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            u = static_cast<uint16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            u = static_cast<uint16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            return static_cast<int>(n);
        }
        rgUnits[n] = u;
        if (u == 0) {
            break;
        }
    }
    return -1;
}

}  // namespace

extern "C" int ORVAEncodingSMBMD4Hash(const char *szPassword, uint8_t *pOut, size_t cbOut)
{
    ORVA_CHECK_ARG(((void *)0) != szPassword, -1);
    ORVA_CHECK_ARG(((void *)0) != pOut, -1);
    if (cbOut < 16) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    uint16_t rgUnits[kMaxUnits] = {};
    const int iBad = ToUtf16(reinterpret_cast<const uint8_t *>(szPassword), rgUnits);
    if (iBad >= 0) {
        explicit_bzero(rgUnits, sizeof(rgUnits));
        ORVA_LOG("password is not valid UTF-8 for the NT hash at character %d.", iBad);
        return -1;
    }
    rgUnits[kMaxUnits - 1] = 0;
    unsigned u = 0;
    while (rgUnits[u] != 0) {
        u++;
    }
    uint8_t rgBytes[2 * kMaxUnits];
    for (unsigned i = 0; i < u; i++) {
        rgBytes[2 * i] = static_cast<uint8_t>(rgUnits[i]);
        rgBytes[2 * i + 1] = static_cast<uint8_t>(rgUnits[i] >> 8);
    }
    ORVAEncodingIMd4(rgBytes, 2 * u, pOut);
    explicit_bzero(rgUnits, sizeof(rgUnits));
    explicit_bzero(rgBytes, sizeof(rgBytes));
    return 0;
}
