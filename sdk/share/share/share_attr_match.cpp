/*
 * Tells whether a path is the share's own folder or lies below it; null input or another attribute
 * type gives 0.
 */
#include <string.h>

#include "orva/share.h"

extern "C" int ShareAttrMatch(const ORVASHARE *pShare, const char *szAttr, int type)
{
    if (pShare == nullptr || pShare->szPath == nullptr || szAttr == nullptr || type != ORVA_SHARE_ATTR_PATH) {
        return 0;
    }
    // A whole-component prefix: "/volume1/photos" is not inside "/volume1/photo".
    const size_t cchPath = strlen(pShare->szPath);
    if (strncmp(szAttr, pShare->szPath, cchPath) != 0) {
        return 0;
    }
    // With "/volume1/photo" cchPath is 14: "/volume1/photos" has "s" there and gives 0,
    // "/volume1/photo/a" has "/" and gives 1.
    return szAttr[cchPath] == '\0' || szAttr[cchPath] == '/';
}
