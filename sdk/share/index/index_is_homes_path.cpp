/*
 * Judges by the text alone, with no share look-up: the second component must be "homes" in any
 * case.
 */
#include <string.h>
#include <strings.h>

#include "index_internal.h"

extern "C" int ORVAIndexIsHomesPath(const char *szPath)
{
    if (szPath == nullptr || strncmp(szPath, "/volume", 7) != 0) {
        return 0;
    }
    const char *szSecond = strchr(szPath + 1, '/');
    if (szSecond == nullptr) {
        return 0;
    }
    szSecond++;
    // The length test keeps "/volume1/homes2" out (6 characters), while "/volume1/homes" passes
    // without a further slash.
    const size_t cch = strcspn(szSecond, "/");
    return cch == 5 && strncasecmp(szSecond, "homes", 5) == 0 ? 1 : 0;
}
