/*
 * Cuts off the next piece as strsep does but passes over empty ones: "a,,b" at "," yields "a",
 * then "b", then null. The text is modified and the cursor advanced.
 */
#include <string.h>

#include "orva/string.h"

extern "C" char *OLIBCStrSepNonEmpty(char **pszCursor, const char *szDelim)
{
    if (pszCursor == nullptr || szDelim == nullptr) {
        return nullptr;
    }
    char *szToken;
    while ((szToken = strsep(pszCursor, szDelim)) != nullptr) {
        if (*szToken != '\0') {
            return szToken;
        }
    }
    return nullptr;
}
