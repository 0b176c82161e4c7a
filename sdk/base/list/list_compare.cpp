#include <string.h>

#include "list_internal.h"
#include "orva/unicode.h"

int OLIBCSzListICompare(const char *szA, const char *szB, bool fIgnoreCase)
{
    if (fIgnoreCase) {
        return OLIBCUnicodeUTF8StrCaseCmp(szA, szB);
    }
    // strcmp may answer any negative value, -2 included, which the searches
    // read as a failed comparison.
    int r = strcmp(szA, szB);
    return (r > 0) - (r < 0);
}
