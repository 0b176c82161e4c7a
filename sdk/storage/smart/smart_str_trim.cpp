/*
 * Copies a string without its leading and trailing white space; all-blank input gives an empty
 * string.
 */
#include <ctype.h>
#include <string.h>

#include "smart_internal.h"

extern "C" void SmartStrTrim(char *szOut, const char *szIn)
{
    if (szOut == nullptr || szIn == nullptr) {
        return;
    }
    while (*szIn != '\0' && isspace(static_cast<unsigned char>(*szIn))) {
        szIn++;
    }
    size_t cb = strlen(szIn);
    while (cb > 0 && isspace(static_cast<unsigned char>(szIn[cb - 1]))) {
        cb--;
    }
    // memmove allows trimming in place, where szOut and szIn overlap.
    memmove(szOut, szIn, cb);
    szOut[cb] = '\0';
}
