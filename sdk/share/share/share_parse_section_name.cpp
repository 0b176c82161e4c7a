/*
 * Extracts a section name: the text after the first "[", cut to the buffer, then ended at the last
 * "]" left in it. "[a]b]" gives "a]b"; a line without brackets is copied as it is.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share.h"

extern "C" int ORVAShareParseSectionName(const char *szLine, char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(szLine != nullptr && szBuf != nullptr && cbBuf >= 1, -1);
    const char *pOpen = strchr(szLine, '[');
    const char *pStart = pOpen != nullptr ? pOpen + 1 : szLine;
    size_t cb = strnlen(pStart, static_cast<size_t>(cbBuf) - 1);
    memmove(szBuf, pStart, cb);
    szBuf[cb] = '\0';
    char *pClose = strrchr(szBuf, ']');
    if (pClose != nullptr) {
        *pClose = '\0';
    }
    return 0;
}
