// Base64 text from settings files and peers.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/encoding.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    size_t cbCap = in.Byte();  // a small output, to meet the capacity limit
    std::string text = in.Rest();
    // Exactly the text's bytes on the heap: no terminator to lean on.
    std::vector<char> szIn(text.begin(), text.end());
    const char *p = szIn.empty() ? "" : szIn.data();

    std::vector<unsigned char> small(cbCap + 1);
    size_t cbOut = cbCap;
    ORVAEncodingBase64Decode(p, szIn.size(), small.data(), &cbOut);
    if (cbOut > cbCap) {
        abort();
    }

    std::vector<unsigned char> out(szIn.size() + 1);
    cbOut = out.size();
    if (ORVAEncodingBase64Decode(p, szIn.size(), out.data(), &cbOut) != 1) {
        return 0;
    }
    // Valid text: its bytes encode and decode back to themselves.
    std::vector<char> szEnc(4 * ((cbOut + 2) / 3) + 1);
    if (ORVAEncodingBase64Encode(out.data(), cbOut, szEnc.data(), szEnc.size(), 0) != 1) {
        abort();
    }
    std::vector<unsigned char> again(cbOut + 1);
    size_t cbAgain = again.size();
    if (ORVAEncodingBase64Decode(szEnc.data(), strlen(szEnc.data()), again.data(), &cbAgain) != 1 ||
        cbAgain != cbOut || memcmp(again.data(), out.data(), cbOut) != 0) {
        abort();
    }
    SzBase64EncodeOneLine(out.data(), cbOut);
    return 0;
}
