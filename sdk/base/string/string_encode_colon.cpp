/*
 * Rewrites a text so that it holds no colon: ":" becomes ";," and ";" becomes ";;", so "a:b;c"
 * turns into "a;,b;;c". Returns the encoded length.
 */
#include "orva/errcheck.h"
#include "orva/string.h"

extern "C" int OLIBCStrEncodeColon(const char *szSrc, char *szDst, size_t cbDst)
{
    ORVA_CHECK_ARG(((void *)0) != szSrc, -1);
    ORVA_CHECK_ARG(((void *)0) != szDst, -1);
    ORVA_CHECK_ARG(szSrc != szDst, -1);
    size_t cch = 0;
    for (const char *p = szSrc; *p != '\0'; p++) {
        const bool fEscape = *p == ':' || *p == ';';
        // The extra 1 keeps room for the terminator: "a:" needs 1 + 2 + 1 = 4 bytes.
        if (cch + (fEscape ? 2 : 1) + 1 > cbDst) {
            // A result that does not fit is emptied, not left cut off without a terminator.
            if (cbDst > 0) {
                szDst[0] = '\0';
            }
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            return -1;
        }
        if (fEscape) {
            szDst[cch++] = ';';
            szDst[cch++] = *p == ':' ? ',' : ';';
        } else {
            szDst[cch++] = *p;
        }
    }
    // Only an empty source gets here with no room at all, as the loop refuses the first character
    // otherwise.
    if (cbDst == 0) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    szDst[cch] = '\0';
    return static_cast<int>(cch);
}
