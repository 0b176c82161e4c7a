#include <string.h>

#include "encoding_internal.h"
#include "orva/conf.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"
#include "orva/unicode.h"

/* The LAN Manager constant, encrypted under each half of the key. */
static const uint8_t kMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

namespace {

/* Seven key bytes as an 8-byte DES key: eight groups of seven bits, each
 * shifted up past the (unused) parity bit. */
void ExpandKey(const uint8_t rgIn[7], uint8_t rgKey[8])
{
    uint64_t bits = 0;
    for (unsigned i = 0; i < 7; i++) {
        bits = (bits << 8) | rgIn[i];
    }
    for (unsigned i = 0; i < 8; i++) {
        rgKey[i] = static_cast<uint8_t>(((bits >> (49 - 7 * i)) & 0x7F) << 1);
    }
}

}  // namespace

extern "C" int ORVAEncodingSMBLMHash(const char *szPassword, uint8_t *pOut, size_t cbOut)
{
    ORVA_CHECK_ARG(((void *)0) != szPassword, -1);
    ORVA_CHECK_ARG(((void *)0) != pOut, -1);
    if (cbOut < 16) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    char szUpper[128];
    char szCP[128];
    uint8_t rgKey14[14] = {};
    uint8_t rgDesKey[8];
    struct Wipe {
        char *a, *b;
        uint8_t *c, *d;
        ~Wipe()
        {
            explicit_bzero(a, 128);
            explicit_bzero(b, 128);
            explicit_bzero(c, 14);
            explicit_bzero(d, 8);
        }
    } wipe{szUpper, szCP, rgKey14, rgDesKey};

    // A result that does not fit comes back empty with its full length.
    const int cchUpper = OLIBCUnicodeUTF8StrUpper(szPassword, szUpper, sizeof(szUpper));
    if (cchUpper < 0 || cchUpper >= static_cast<int>(sizeof(szUpper))) {
        return -1;
    }
    int idCodePage = 0;
    if (OLIBCCodePageGet(ORVA_CODEPAGE_KIND_WIN, &idCodePage) != 0) {
        return -1;
    }
    const int cbCP = OLIBCUnicodeStrUTF8ToCP(idCodePage, szUpper, szCP, sizeof(szCP));
    if (cbCP < 0 || cbCP >= static_cast<int>(sizeof(szCP))) {
        return -1;
    }
    memcpy(rgKey14, szCP, cbCP < 14 ? static_cast<size_t>(cbCP) : 14);
    ExpandKey(rgKey14, rgDesKey);
    ORVAEncodingIDesEncrypt(rgDesKey, kMagic, pOut);
    ExpandKey(rgKey14 + 7, rgDesKey);
    ORVAEncodingIDesEncrypt(rgDesKey, kMagic, pOut + 8);
    return 0;
}
