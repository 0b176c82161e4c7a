#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/string.h"

extern "C" int OLIBCStrReplace(char *szText, const char *szPattern, const char *szReplace, char *szOut, size_t cbOut)
{
    ORVA_CHECK_ARG(((void *)0) != szText, -1);
    ORVA_CHECK_ARG(((void *)0) != szPattern, -1);
    ORVA_CHECK_ARG(((void *)0) != szReplace, -1);
    const size_t cchText = strlen(szText);
    const size_t cchPattern = strlen(szPattern);
    const size_t cchReplace = strlen(szReplace);
    // Signed and wide: a pattern longer than the text gives a negative
    // need, which must not wrap to a huge one.
    const int64_t cbNeed = static_cast<int64_t>(cchText) - static_cast<int64_t>(cchPattern) +
                           static_cast<int64_t>(cchReplace) + 1;
    if (cbNeed > 0 && static_cast<uint64_t>(cbNeed) > cbOut) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    char *pMatch = strstr(szText, szPattern);
    if (pMatch == nullptr) {
        return 0;
    }
    const size_t cchHead = static_cast<size_t>(pMatch - szText);
    const char *pTail = pMatch + cchPattern;
    const size_t cchTail = cchText - cchHead - cchPattern;

    if (szOut != nullptr && szOut != szText) {
        memmove(szOut, szText, cchHead);
        memcpy(szOut + cchHead, szReplace, cchReplace);
        memmove(szOut + cchHead + cchReplace, pTail, cchTail + 1);
        return 1;
    }
    // In place: a replacement taken from the text itself is copied before
    // the tail moves over it.
    char *szOwnCopy = nullptr;
    const uintptr_t uReplace = reinterpret_cast<uintptr_t>(szReplace);
    const uintptr_t uText = reinterpret_cast<uintptr_t>(szText);
    if (uReplace >= uText && uReplace < uText + cbOut) {
        szOwnCopy = strdup(szReplace);
        if (szOwnCopy == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        szReplace = szOwnCopy;
    }
    memmove(pMatch + cchReplace, pTail, cchTail + 1);
    memcpy(pMatch, szReplace, cchReplace);
    free(szOwnCopy);
    return 1;
}
