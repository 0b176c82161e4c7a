/*
 * Tells whether a path is the share's "#recycle" folder or lies in it; "#recycled" fails, as "/"
 * or the end must follow.
 */
#include <string.h>

#include "index_internal.h"

int FIndexIsInRecycleBin(const ORVASHARE *pShare, const char *szPath)
{
    if (szPath == nullptr || szPath[0] == '\0' || !ShareAttrMatch(pShare, szPath, ORVA_SHARE_ATTR_PATH)) {
        return 0;
    }
    const char *szRest = szPath + strlen(pShare->szPath);
    if (*szRest == '/') {
        szRest++;
    }
    return strncmp(szRest, "#recycle", 8) == 0 && (szRest[8] == '/' || szRest[8] == '\0') ? 1 : 0;
}
