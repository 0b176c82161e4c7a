/*
 * Accepts or rejects an account name by length, by its first and last characters, then byte by
 * byte.
 */
#include <string.h>

#include "orva/unicode.h"
#include "account_internal.h"

namespace {

// Bytes from 0x80 up pass because the caller has already counted the text as UTF-8.
bool IsNameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ' ' || c >= 0x80;
}

}  // namespace

int AccountINameIsValid(const char *szName, int cchMax)
{
    if (szName == nullptr || szName[0] == '\0') {
        return 0;
    }
    // The count fails on text that is not UTF-8.
    const int cch = OLIBCUnicodeUTF8StrCountChar(szName);
    // The limit is in characters: a two-byte letter counts once.
    if (cch <= 0 || cch > cchMax) {
        return 0;
    }
    const size_t cb = strlen(szName);
    if (szName[0] == ' ' || szName[0] == '-' || szName[cb - 1] == ' ') {
        return 0;
    }
    for (size_t i = 0; i < cb; i++) {
        if (!IsNameByte(static_cast<unsigned char>(szName[i]))) {
            return 0;
        }
    }
    return 1;
}
