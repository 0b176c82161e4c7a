// Scrambled secrets: the settings-file text form and raw scrambled bytes.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/crypt.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string raw = in.Rest();

    // The text form, into the documented size and into one too small.
    std::string text = orvafuzz::CText(raw);
    size_t n = text.size();
    size_t cbPlain = (sel & 1) ? 3 * ((n + 3) / 4) + 1 : sel >> 1;
    std::vector<char> plain(cbPlain > 0 ? cbPlain : 1);
    char *szPlain = OLIBCryptSzDecrypt(text.c_str(), plain.data(), cbPlain);
    if (szPlain != nullptr && strnlen(szPlain, cbPlain) >= cbPlain) {
        abort();  // not terminated inside the buffer
    }

    // Raw bytes: the machine is its own inverse.
    std::vector<unsigned char> bytes(raw.begin(), raw.end());
    std::vector<unsigned char> out(bytes.size() + 1), back(bytes.size() + 1);
    size_t cbOut = out.size();
    if (ORVABufDecrypt(bytes.data(), bytes.size(), out.data(), &cbOut) == 0) {
        size_t cbBack = back.size();
        if (cbOut != bytes.size() || ORVABufEncrypt(out.data(), cbOut, back.data(), &cbBack) != 0 ||
            cbBack != bytes.size() || memcmp(back.data(), bytes.data(), bytes.size()) != 0) {
            abort();
        }
    }
    return 0;
}
