/*
 * Formats a va_list into a heap block that grows on demand. vsnprintf reports the length it
 * needed, so a block that was too small is enlarged to exactly that length plus the terminator and
 * the text is formatted again.
 */
#include <stdio.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "orva/string.h"
#include "string_internal.h"

char *StringFormat(char **pszNew, size_t *pcbAlloc, int *pcch, const char *format, va_list ap)
{
    ORVA_CHECK_ARG(((void *)0) != pszNew, nullptr);
    ORVA_CHECK_ARG(((void *)0) != *pszNew, nullptr);
    ORVA_CHECK_ARG(((void *)0) != pcbAlloc, nullptr);
    ORVA_CHECK_ARG(0 != *pcbAlloc, nullptr);
    ORVA_CHECK_ARG(NULL != format, nullptr);
    for (;;) {
        va_list apCopy;
        // vsnprintf uses up the list it is given; working on a copy keeps ap at the first argument
        // for another round.
        va_copy(apCopy, ap);
        const int cch = vsnprintf(*pszNew, *pcbAlloc, format, apCopy);
        va_end(apCopy);
        if (cch < 0) {
            ORVA_ERR_SET(ORVA_ERR_FORMAT);
            free(*pszNew);
            *pszNew = nullptr;
            return nullptr;
        }
        // Strictly less, because the terminator needs a byte: 255 characters fit in 256 bytes,
        // while 256 make the block grow to 257.
        if (static_cast<size_t>(cch) < *pcbAlloc) {
            if (pcch != nullptr) {
                *pcch = cch;
            }
            return *pszNew;
        }
        // Too small: grow to fit and format again from the first argument.
        *pszNew = static_cast<char *>(OLIBCReallocf(*pszNew, static_cast<size_t>(cch) + 1));
        if (*pszNew == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        *pcbAlloc = static_cast<size_t>(cch) + 1;
    }
}
