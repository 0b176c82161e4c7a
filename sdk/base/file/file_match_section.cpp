/*
 * Tells whether a line is the header of one given section, compared byte for byte.
 */
#include <ctype.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int OLIBCFileMatchSection(const char *szLine, size_t cbLine, const char *szSection)
{
    ORVA_CHECK_ARG_QUIET(szLine != nullptr && szSection != nullptr, -1);
    size_t cbName = strlen(szSection);
    // The length test comes first so both brackets and the name can be read: "net" needs 5 bytes.
    if (cbLine < cbName + 2 || szLine[0] != '[' || memcmp(szLine + 1, szSection, cbName) != 0 ||
        szLine[cbName + 1] != ']') {
        return 0;
    }
    for (size_t i = cbName + 2; i < cbLine; i++) {
        if (!isspace(static_cast<unsigned char>(szLine[i]))) {
            return 0;
        }
    }
    return 1;
}
