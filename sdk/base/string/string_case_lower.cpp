/*
 * Lowercases a text byte by byte, in place or into a separate buffer, and returns whichever one
 * was written.
 */
#include <ctype.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/string.h"

extern "C" char *OLIBCStrCaseLower(char *szText, char *szOut, size_t cbOut)
{
    ORVA_CHECK_ARG(((void *)0) != szText, nullptr);
    const size_t cch = strlen(szText);
    // cbOut counts only for a separate buffer; in place the length does not change.
    if (szOut != nullptr && cbOut < cch + 1) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return nullptr;
    }
    char *szDst = szOut != nullptr ? szOut : szText;
    // The bound includes cch so that the terminator is copied too.
    for (size_t i = 0; i <= cch; i++) {
        // tolower is undefined for negative values other than EOF, hence the unsigned char.
        szDst[i] = static_cast<char>(tolower(static_cast<unsigned char>(szText[i])));
    }
    return szDst;
}
