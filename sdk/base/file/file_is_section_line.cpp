/*
 * Tells whether a line, trailing whitespace aside, starts with '[' and ends with a ']' after it.
 */
#include <ctype.h>

#include "orva/file.h"

extern "C" int OLIBCFileIsSectionLine(const char *szLine, size_t cbLine)
{
    if (szLine == nullptr || cbLine < 2 || szLine[0] != '[') {
        return 0;
    }
    size_t e = cbLine;
    while (e > 0 && isspace(static_cast<unsigned char>(szLine[e - 1]))) {
        e--;
    }
    return e > 1 && szLine[e - 1] == ']' ? 1 : 0;
}
