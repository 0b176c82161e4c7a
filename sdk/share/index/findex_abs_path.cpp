#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "index_internal.h"
#include "orva/errcheck.h"

void FIndexNormalizeText(char *szPath)
{
    // Components are copied down over the same text: the output never runs
    // ahead of the input.
    size_t cchOut = 0;
    const char *p = szPath;
    while (*p != '\0') {
        while (*p == '/') {
            p++;
        }
        const char *szEnd = strchrnul(p, '/');
        const size_t cch = static_cast<size_t>(szEnd - p);
        if (cch == 0 || (cch == 1 && p[0] == '.')) {
            // nothing
        } else if (cch == 2 && p[0] == '.' && p[1] == '.') {
            while (cchOut > 0 && szPath[cchOut - 1] != '/') {
                cchOut--;
            }
            if (cchOut > 0) {
                cchOut--;
            }
        } else {
            szPath[cchOut++] = '/';
            memmove(szPath + cchOut, p, cch);
            cchOut += cch;
        }
        p = szEnd;
    }
    if (cchOut == 0) {
        szPath[cchOut++] = '/';
    }
    szPath[cchOut] = '\0';
}

char *FIndexAbsPath(const char *szPath)
{
    char szFormed[FINDEX_PATH_SIZE];
    if (szPath[0] == '/') {
        const size_t cch = strlen(szPath);
        if (cch >= sizeof(szFormed)) {
            return nullptr;
        }
        memcpy(szFormed, szPath, cch + 1);
    } else if (IndexIRelativeToAbs(szPath, szFormed, sizeof(szFormed)) != 0) {
        return nullptr;
    }
    char *szReal = realpath(szFormed, nullptr);
    if (szReal != nullptr) {
        return szReal;
    }
    // The file is gone (a removal or the old name of a rename): its
    // components are resolved in the text, so that "docs/../x" is not taken
    // for a path of "docs".
    FIndexNormalizeText(szFormed);
    char *szCopy = strdup(szFormed);
    if (szCopy == nullptr) {
        ORVA_LOG("Out of memory");
    }
    return szCopy;
}
