// Unicode helpers on outside text: invalid UTF-8, unpaired UTF-16
// surrogates, conversion into the code pages the test data provides.
// Input: a selector byte, then the text (UTF-8, or UTF-16 units).
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/unicode.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    // Code pages with a converter here: UTF-8, UTF-16 and the built ones.
    static const int rgidCodePage[] = {0, 1, 9, 14, 15, 19};
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string raw = in.Rest();
    std::string text = orvafuzz::CText(raw);

    int cbDst = sel >> 3;  // small buffers meet the "does not fit" path
    std::vector<char> dst(static_cast<size_t>(cbDst) + 1, '\x7F');
    int n = OLIBCUnicodeUTF8StrUpper(text.c_str(), dst.data(), cbDst);
    if (dst[static_cast<size_t>(cbDst)] != '\x7F' || (n >= 0 && n < cbDst && strlen(dst.data()) != size_t(n))) {
        abort();
    }
    int id = rgidCodePage[(sel & 7) % 6];
    int cbNeed = OLIBCUnicodeStrUTF8ToCP(id, text.c_str(), nullptr, 0);
    if (cbNeed >= 0) {
        std::vector<char> cp(static_cast<size_t>(cbNeed) + 2, '\x7F');
        if (OLIBCUnicodeStrUTF8ToCP(id, text.c_str(), cp.data(), cbNeed + 1) != cbNeed ||
            cp[static_cast<size_t>(cbNeed) + 1] != '\x7F') {
            abort();  // the measured size holds the conversion
        }
    }
    OLIBCUnicodeStrUTF8ToCP(id, text.c_str(), dst.data(), cbDst);
    OLIBCUnicodeUTF8StrCountChar(text.c_str());
    OLIBCUnicodeUTF8StrCaseCmp(text.c_str(), "Straße");

    // The same bytes as UTF-16 units, terminated.
    std::vector<UChar> units(raw.size() / 2 + 1, 0);
    memcpy(units.data(), raw.data(), raw.size() / 2 * 2);
    for (size_t i = 0; i + 1 < units.size(); i++) {
        if (units[i] == 0) {
            units[i] = 0xD800;  // a NUL would only end the text early
        }
    }
    UChar *pwcDst = static_cast<UChar *>(malloc(sizeof(UChar) * (1 + (sel & 3))));
    if (OLIBCUnicodeUTF16StrUpper(units.data(), &pwcDst, 1 + (sel & 3)) < 0 && pwcDst == nullptr) {
        abort();  // the buffer stays the caller's
    }
    free(pwcDst);
    return 0;
}
