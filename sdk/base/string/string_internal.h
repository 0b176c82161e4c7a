/* Private helpers of the string module. */
#ifndef ORVA_STRING_INTERNAL_H
#define ORVA_STRING_INTERNAL_H

#include <stdarg.h>
#include <stddef.h>

/* Size of the block a formatted string starts from. */
constexpr size_t kStringPrintfInitialSize = 256;

/* The formatting step of OLIBCStrAllocPrintf and OLIBCStrSetPrintf: formats
 * into *pszNew (*pcbAlloc bytes), reallocating it to fit; stores the length
 * in *pcch when given. The buffer, or NULL: a refused argument leaves
 * *pszNew alone, a failure releases it and sets *pszNew to NULL. */
char *StringFormat(char **pszNew, size_t *pcbAlloc, int *pcch, const char *format, va_list ap);

#endif
