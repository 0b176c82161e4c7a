/*
 * Formats into a new heap block that starts at 256 bytes and grows when the text needs more. The
 * caller owns the returned block.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/string.h"
#include "string_internal.h"

extern "C" char *OLIBCStrAllocPrintf(const char *format, ...)
{
    ORVA_CHECK_ARG(((void *)0) != format, nullptr);
    size_t cbAlloc = kStringPrintfInitialSize;
    char *sz = static_cast<char *>(malloc(cbAlloc));
    if (sz == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    va_list ap;
    va_start(ap, format);
    // On failure StringFormat has already released the block, so nothing is freed here.
    char *szResult = StringFormat(&sz, &cbAlloc, nullptr, format, ap);
    va_end(ap);
    return szResult;
}
