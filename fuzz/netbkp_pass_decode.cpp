// The second password of a network job: the stored text decoded (Base64,
// else its own bytes) and unscrambled. Input: a selector byte, then bytes.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/bkpconf.h"
#include "orva/crypt.h"
#include "orva/encoding.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const std::string text = orvafuzz::CText(in.Rest());

    // Any stored text: a terminated plain text no longer than it.
    char *szPlain = NetBkpIPassDecode(text.c_str());
    if (szPlain == nullptr || strlen(szPlain) > text.size()) {
        abort();
    }
    free(szPlain);

    // A password stored the appliance's way reads back whole.
    if (sel & 1) {
        std::vector<char> scrambled(text.size() + 1);
        size_t cbScrambled = scrambled.size();
        if (ORVABufEncrypt(text.data(), text.size(), scrambled.data(), &cbScrambled) != 0) {
            abort();
        }
        std::vector<char> b64(4 * ((text.size() + 2) / 3) + 1);
        ORVAEncodingBase64Encode(scrambled.data(), cbScrambled, b64.data(), b64.size(), 0);
        char *szBack = NetBkpIPassDecode(b64.data());
        if (szBack == nullptr || text != szBack) {
            abort();
        }
        free(szBack);
    }
    return 0;
}
