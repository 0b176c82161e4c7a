/* Private helpers of the string module. */
#ifndef ORVA_STRING_INTERNAL_H
#define ORVA_STRING_INTERNAL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "orva/list.h"

/* Size of the block a formatted string starts from. */
constexpr size_t kStringPrintfInitialSize = 256;

/* The formatting step of OLIBCStrAllocPrintf and OLIBCStrSetPrintf: formats
 * into *pszNew (*pcbAlloc bytes), reallocating it to fit; stores the length
 * in *pcch when given. The buffer, or NULL: a refused argument leaves
 * *pszNew alone, a failure releases it and sets *pszNew to NULL. */
char *StringFormat(char **pszNew, size_t *pcbAlloc, int *pcch, const char *format, va_list ap);

/* The loop of OLIBCStrSep and OLIBCStrTok: pushes the pieces that fnNext
 * (strsep or OLIBCStrSepNonEmpty) cuts from a copy of szText onto the list.
 * The copy keeps the pieces valid should the text be an item of the list
 * that the pushes move. Their count, or -1 (0x0200 when the copy cannot be
 * made, else the push's record). */
int StringSplitPush(const char *szText, const char *szDelim, OLIBSZLIST **ppslList,
                    char *(*fnNext)(char **, const char *));

/* A heap copy of sz (malloc, so that every build sees the allocation), or
 * NULL. */
static inline char *StringDup(const char *sz)
{
    const size_t cb = strlen(sz) + 1;
    char *szCopy = static_cast<char *>(malloc(cb));
    if (szCopy != nullptr) {
        memcpy(szCopy, sz, cb);
    }
    return szCopy;
}

#endif
