/*
 * Accepts a line format only when "%s", '=', "%s" and a line feed stand in it in that order, other
 * text between them allowed; a null format passes too.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int OLIBCFileCheckFormat(const char *szFormat)
{
    if (szFormat == nullptr) {
        return 1;
    }
    const char *pKey = strstr(szFormat, "%s");
    const char *pEq = pKey != nullptr ? strchr(pKey + 2, '=') : nullptr;
    const char *pValue = pEq != nullptr ? strstr(pEq + 1, "%s") : nullptr;
    if (pValue == nullptr || strchr(pValue + 2, '\n') == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return 0;
    }
    return 1;
}
