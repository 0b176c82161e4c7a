// The editors of settings files over files as they may stand: replace a
// text, remove a key, remove a line, set keys, set one value of a section.
// Input: a selector byte, then the section, the key, the value (each up to
// a line feed), then the file. Replacing and removing lines are checked
// against plain models; a key removed is no longer read, and plain keys and
// values set are read back as set.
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
    return !s.empty() && s.size() < 200 &&
           s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") == std::string::npos;
}

// The file's lines, each with its line feed.
template <typename F>
std::string EachLine(const std::string &text, F edit)
{
    std::string out;
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find('\n', b);
        e = e == std::string::npos ? text.size() : e + 1;
        out += edit(text.substr(b, e - b));
        b = e;
    }
    return out;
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
    const std::string section = in.Text();
    const std::string key = in.Text();
    const std::string value = in.Text();
    const std::string text = in.Rest();
    const std::string path = orvafuzz::ScratchDir() + "/settings.conf";
    orvafuzz::WriteWhole(path, text.data(), text.size());
    const char *szPath = path.c_str();
    char szValue[256];

    switch (sel % 5) {
    case 0: {  // replace a text in every line
        int n = OLIBCFileReplaceSubStr(szPath, key.c_str(), value.c_str());
        if (key.empty() ? n != -1 : n < 0) {
            abort();
        }
        if (!key.empty()) {
            const std::string expected = EachLine(text, [&](std::string line) {
                for (size_t pos = line.find(key); pos != std::string::npos; pos = line.find(key, pos + value.size())) {
                    line.replace(pos, key.size(), value);
                }
                return line;
            });
            if (orvafuzz::ReadWhole(path) != expected) {
                abort();
            }
        }
        break;
    }
    case 1: {  // remove a key
        if (OLIBCFileRemoveKey(szPath, key.c_str()) >= 0 &&
            OLIBCFileGetKeyValue(szPath, key.c_str(), szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) > 0) {
            abort();
        }
        break;
    }
    case 2: {  // remove the lines equal to a text
        const int n = OLIBCFileRemoveLine(szPath, key.c_str());
        const std::string expected = EachLine(text, [&](const std::string &line) {
            std::string bare = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
            return bare == key.c_str() ? std::string() : line;
        });
        if (n < 0 || orvafuzz::ReadWhole(path) != (n > 0 ? expected : text)) {
            abort();
        }
        break;
    }
    case 3: {  // set keys: the key to the value, the section text removed
        if (key.empty()) {
            break;
        }
        const bool fRemoveOther = !section.empty() && section != key;
        OLIBSZHASH *pshSet = OLIBCSzHashAlloc(512);
        OLIBSZHASH *pshRemove = OLIBCSzHashAlloc(512);
        if (pshSet == nullptr || pshRemove == nullptr || OLIBCSzHashSetValue(&pshSet, key.c_str(), value.c_str()) < 0 ||
            (fRemoveOther && OLIBCSzHashSetValue(&pshRemove, section.c_str(), "") < 0)) {
            abort();
        }
        if (OLIBCFileSetKeys(szPath, pshSet, fRemoveOther ? pshRemove : nullptr, (sel & 8) ? "%s=\"%s\"\n" : "%s=%s\n") >= 0) {
            if (Plain(key) && Plain(value) &&
                (OLIBCFileGetKeyValue(szPath, key.c_str(), szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0 ||
                 value != szValue)) {
                abort();
            }
            // Only the first line of a key is set or dropped: a second one
            // stays (and is read once the first is gone). A key holding "="
            // writes a line that reads as another key.
            if (fRemoveOther && Plain(section) && Plain(key) && text.find(section) == text.rfind(section) &&
                OLIBCFileGetKeyValue(szPath, section.c_str(), szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) > 0) {
                abort();
            }
        }
        OLIBCSzHashFree(pshSet);
        OLIBCSzHashFree(pshRemove);
        break;
    }
    default: {  // set one value of a section
        if (OLIBCFileSetSectionValue(szPath, section.c_str(), key.c_str(), value.c_str(), "%s=%s\n") == 0 &&
            Plain(section) && Plain(key) && Plain(value) &&
            (OLIBCFileGetSectionValue(szPath, section.c_str(), key.c_str(), szValue, sizeof(szValue)) < 0 ||
             value != szValue)) {
            abort();
        }
        break;
    }
    }
    return 0;
}
