/*
 * Trims blanks from both ends of a text, then strips one pair of enclosing double quotes, in place
 * or into szOut, and returns the new length. Blanks inside the quotes survive: a quoted " a "
 * keeps its 3 characters.
 */
#include <stdint.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/string.h"

namespace {
// A fixed set that ignores the locale; unlike isspace it leaves out vertical tab and form feed.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
}  // namespace

extern "C" int OLIBCStrTrimSpace(char *szText, char *szOut)
{
    ORVA_CHECK_ARG(((void *)0) != szText, -1);
    const size_t cchText = strlen(szText);
    // An output starting inside the text, after its first character, would
    // be overwritten by the copy before it is read.
    const uintptr_t uText = reinterpret_cast<uintptr_t>(szText);
    const uintptr_t uOut = reinterpret_cast<uintptr_t>(szOut);
    const bool fOutInsideText = szOut != nullptr && uOut > uText && uOut <= uText + cchText;
    ORVA_CHECK_ARG(!fOutInsideText, -1);
    // szOut comes without a size: it must have room for the result and its terminator.
    char *szDst = szOut != nullptr ? szOut : szText;

    const char *pStart = szText;
    // The terminator is no blank, so an all-blank text stops there with cch 0.
    while (IsSpace(*pStart)) {
        pStart++;
    }
    size_t cch = cchText - static_cast<size_t>(pStart - szText);
    while (cch > 0 && IsSpace(pStart[cch - 1])) {
        cch--;
    }
    // The minimum of 2 keeps a lone quote from serving as both ends.
    if (cch >= 2 && pStart[0] == '"' && pStart[cch - 1] == '"') {
        pStart++;
        cch -= 2;
    }
    // In place, source and destination overlap once leading characters are dropped, which memcpy
    // does not allow.
    memmove(szDst, pStart, cch);
    szDst[cch] = '\0';
    return static_cast<int>(cch);
}
