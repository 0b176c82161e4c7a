// Several keys set in one rewrite over files as they may stand, against the
// same pairs set one call at a time: the two files must be the same when
// the keys are plain (a key that reads back as another, " a" or "a=b",
// would let a later single call take the line an earlier one appended).
// Every key accepted reads back as itself: with the quoting format the
// reader gives back the key's last value exactly.
// A line format the check refuses is refused, the file left as it was.
// Input: a selector byte (bit 0: the quoting line format; bit 1: a refused
// format, bit 2 choosing which), three keys and three values (each up to a
// line feed), then the file.
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "orva/file.h"

namespace {

// Letters, digits, '_', '.', '-' only: read back exactly as written.
bool Plain(const std::string &s)
{
    return !s.empty() &&
           s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    std::string keys[3], values[3];
    for (std::string &key : keys) {
        key = in.Text();
    }
    for (std::string &value : values) {
        value = in.Text();
    }
    const std::string text = in.Rest();
    // Bit 1: a format the check refuses, which no setter may write with.
    static const char *const kRefused[] = {"%s=%s", "%s: %s\n"};
    const bool fRefused = (sel & 2) != 0;
    const char *szFormat = fRefused ? kRefused[(sel >> 2) & 1] : (sel & 1) != 0 ? "%s=\"%s\"\n" : nullptr;
    const std::string one = orvafuzz::ScratchDir() + "/one.conf";
    const std::string each = orvafuzz::ScratchDir() + "/each.conf";
    orvafuzz::WriteWhole(one, text.data(), text.size());
    orvafuzz::WriteWhole(each, text.data(), text.size());
    const char *rgszKey[3], *rgszValue[3];
    for (int i = 0; i < 3; i++) {
        rgszKey[i] = keys[i].c_str();
        rgszValue[i] = values[i].c_str();
    }
    const int ret = OLIBCFileSetKeyValues(one.c_str(), rgszKey, rgszValue, 3, szFormat);
    if (fRefused && ret != -1) {
        abort();
    }
    if (ret != 1) {
        // Refused as a whole: the file stays as it was.
        if (ret != -1 || orvafuzz::ReadWhole(one) != text) {
            abort();
        }
        return 0;
    }
    if (szFormat != nullptr) {
        for (int i = 0; i < 3; i++) {
            // As the call takes them: C strings, cut at a NUL byte.
            int iLast = i;
            for (int j = i + 1; j < 3; j++) {
                if (strcmp(rgszKey[j], rgszKey[i]) == 0) {
                    iLast = j;
                }
            }
            const std::string last(rgszValue[iLast]);
            std::string got(last.size() + 1, '\0');
            if (OLIBCFileGetKeyValue(one.c_str(), rgszKey[i], got.data(), static_cast<int>(got.size()), 0) !=
                    static_cast<int>(got.size()) ||
                got.compare(0, last.size(), last) != 0) {
                abort();
            }
        }
    }
    if (!Plain(keys[0]) || !Plain(keys[1]) || !Plain(keys[2])) {
        return 0;
    }
    for (int i = 0; i < 3; i++) {
        if (OLIBCFileSetKeyValue(each.c_str(), rgszKey[i], rgszValue[i], szFormat) != 1) {
            abort();
        }
    }
    if (orvafuzz::ReadWhole(one) != orvafuzz::ReadWhole(each)) {
        abort();
    }
    return 0;
}
