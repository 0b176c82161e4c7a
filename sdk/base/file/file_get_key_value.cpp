#include <string.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szKey != nullptr && flags >= 0 && (szValue != nullptr || cbValue == 0),
                         -1);
    Text text;
    if (uint32_t code = ReadFile(szFile, &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    const std::string_view key(szKey);
    const bool fLast = (flags & OLIB_FILE_KEY_LAST) != 0;
    int n = 0;
    KeyLines lines(text.View(), key);
    std::string_view line;
    KeyLine kl;
    while (lines.Next(&line)) {
        if (!ParseKeyLine(line, &kl) || kl.key != key) {
            continue;
        }
        if (!kl.fHasValue) {
            if (!fLast) {
                break;
            }
            continue;
        }
        n = static_cast<int>(kl.value.size()) + 1;
        if (szValue != nullptr && n <= cbValue) {
            memcpy(szValue, kl.value.data(), kl.value.size());
            szValue[kl.value.size()] = '\0';
        }
        if (!fLast) {
            break;
        }
    }
    if (n == 0) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    if (szValue != nullptr && n > cbValue) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return n;
}
