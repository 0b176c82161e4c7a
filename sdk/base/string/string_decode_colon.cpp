/*
 * Reverses OLIBCStrEncodeColon: ";," becomes ":" and ";;" becomes ";", so "a;,b;;c" decodes to
 * "a:b;c". Returns the decoded length.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/string.h"

extern "C" int OLIBCStrDecodeColon(const char *szSrc, char *szDst, size_t cbDst)
{
    ORVA_CHECK_ARG(((void *)0) != szSrc, -1);
    ORVA_CHECK_ARG(((void *)0) != szDst, -1);
    ORVA_CHECK_ARG(szSrc != szDst, -1);
    // Decoding never lengthens a text, so room for the source is enough; it is required even when
    // the result would be shorter.
    if (strlen(szSrc) + 1 > cbDst) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    size_t cch = 0;
    for (const char *p = szSrc; *p != '\0'; p++) {
        if (*p != ';') {
            szDst[cch++] = *p;
            continue;
        }
        if (p[1] == ',') {
            szDst[cch++] = ':';
        } else if (p[1] == ';') {
            szDst[cch++] = ';';
        } else {
            break;  // not an escape: the decoded text ends here
        }
        // Moves to the second character of the pair; the loop's own step then passes it.
        p++;
    }
    szDst[cch] = '\0';
    return static_cast<int>(cch);
}
