/*
 * Deletes the first occurrence of a pattern by replacing it with an empty text; gives 1 when
 * removed, 0 when not found, -1 on error.
 */
#include "orva/string.h"

extern "C" int OLIBCStrRemove(char *szText, const char *szPattern, char *szOut, size_t cbOut)
{
    return OLIBCStrReplace(szText, szPattern, "", szOut, cbOut);
}
