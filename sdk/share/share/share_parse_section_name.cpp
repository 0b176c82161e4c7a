#include <string.h>

#include "orva/errcheck.h"
#include "orva/share.h"

extern "C" int ORVAShareParseSectionName(const char *szLine, char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(szLine != nullptr && szBuf != nullptr && cbBuf >= 1, -1);
    const char *pStart = strchr(szLine, '[');
    pStart = pStart != nullptr ? pStart + 1 : szLine;
    size_t cch = strlen(pStart);
    if (cch > static_cast<size_t>(cbBuf) - 1) {
        cch = static_cast<size_t>(cbBuf) - 1;
    }
    memcpy(szBuf, pStart, cch);
    szBuf[cch] = '\0';
    char *pEnd = strrchr(szBuf, ']');
    if (pEnd != nullptr) {
        *pEnd = '\0';
    }
    return 0;
}
