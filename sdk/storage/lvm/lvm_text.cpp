/*
 * Text helpers for the listing parsers. Splitting and trimming return views into the caller's
 * text, which must outlive them; only LvmICopy makes a terminated copy.
 */
#include <string.h>

#include "lvm_internal.h"

// Once cMax tokens are stored the rest is ignored. "a||b c" split at "| " gives "a", "b" and "c".
size_t LvmISplit(std::string_view sv, const char *szDelims, std::string_view *rgTok, size_t cMax)
{
    size_t cTok = 0;
    size_t ich = 0;
    while (cTok < cMax) {
        ich = sv.find_first_not_of(szDelims, ich);
        if (ich == std::string_view::npos) {
            break;
        }
        size_t ichEnd = sv.find_first_of(szDelims, ich);
        if (ichEnd == std::string_view::npos) {
            ichEnd = sv.size();
        }
        rgTok[cTok++] = sv.substr(ich, ichEnd - ich);
        ich = ichEnd;
    }
    return cTok;
}

// A NUL inside the text is refused too, since C string readers would stop at it.
bool LvmICopy(std::string_view sv, char *szDst, size_t cbDst)
{
    // A cut name would name another device.
    if (sv.size() >= cbDst || sv.find('\0') != std::string_view::npos) {
        if (cbDst > 0) {
            szDst[0] = '\0';
        }
        return false;
    }
    memcpy(szDst, sv.data(), sv.size());
    szDst[sv.size()] = '\0';
    return true;
}

uint64_t LvmIDecimal(std::string_view sv)
{
    uint64_t ull = 0;
    for (char ch : sv) {
        if (ch < '0' || ch > '9') {
            break;
        }
        unsigned digit = static_cast<unsigned>(ch - '0');
        // Tests before multiplying: after 1844674407370955161 a 5 still gives exactly UINT64_MAX,
        // while a 6 saturates.
        if (ull > (UINT64_MAX - digit) / 10) {
            return UINT64_MAX;
        }
        ull = ull * 10 + digit;
    }
    return ull;
}

std::string_view LvmITrim(std::string_view sv)
{
    const char szBlanks[] = " \t\r";
    size_t ich = sv.find_first_not_of(szBlanks);
    if (ich == std::string_view::npos) {
        return {};
    }
    // A character that is not blank exists here, so the backward search cannot fail.
    return sv.substr(ich, sv.find_last_not_of(szBlanks) - ich + 1);
}
