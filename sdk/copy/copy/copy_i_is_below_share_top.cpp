/*
 * Judges by a path's text alone, never the disk, whether it lies deep enough under a volume.
 */
#include <string.h>

#include "copy_internal.h"

extern "C" int ORVACopyIIsBelowShareTop(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) >= static_cast<size_t>(orvacopy::kPath) ||
        strncmp(szPath, "/volume", 7) != 0) {
        return 0;
    }
    int cComponents = 0;
    for (const char *p = szPath; *p != '\0'; ++p) {
        // Counts only component starts, so doubled or trailing slashes add nothing: "/volume1//a/"
        // gives 2.
        if (*p != '/' && (p == szPath || p[-1] == '/')) {
            ++cComponents;
        }
    }
    return cComponents >= 3 ? 1 : 0;
}
