/*
 * Formats a shell command from variadic strings, handing BkpIShellFormat one argument for each %s;
 * all of them must be C strings.
 */
#include <stdarg.h>

#include "bkputil_internal.h"

namespace {

const char *NextVaArg(void *pCtx)
{
    return va_arg(*static_cast<va_list *>(pCtx), const char *);
}

}  // namespace

extern "C" int ORVABkpShellPrintf(char *szBuf, size_t cbBuf, const char *szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    int ret = BkpIShellFormat(szBuf, cbBuf, szFormat, NextVaArg, &ap);
    va_end(ap);
    return ret;
}
