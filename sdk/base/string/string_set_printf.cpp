/*
 * Formats into the caller's heap buffer, or into a new one when szBuf is null. The block may move
 * while growing, so the caller must go on with the returned pointer.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/string.h"
#include "string_internal.h"

extern "C" char *OLIBCStrSetPrintf(char *szBuf, size_t *pcbAlloc, int *pcchOut, const char *format, ...)
{
    ORVA_CHECK_ARG(((void *)0) != format, nullptr);
    ORVA_CHECK_ARG(((void *)0) != pcbAlloc, nullptr);
    // The incoming *pcbAlloc is ignored in this case and set to the new block's size.
    if (szBuf == nullptr) {
        szBuf = static_cast<char *>(malloc(kStringPrintfInitialSize));
        if (szBuf == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        *pcbAlloc = kStringPrintfInitialSize;
    }
    va_list ap;
    va_start(ap, format);
    // Only the local szBuf is updated: after a failed format or growth the caller's block is
    // already released.
    char *szResult = StringFormat(&szBuf, pcbAlloc, pcchOut, format, ap);
    va_end(ap);
    return szResult;
}
