/*
 * Formats a value and stores it under a key in the domain info file, returning 0 when the file
 * setter reports 1 and -1 otherwise.
 */
#include <stdarg.h>
#include <stdio.h>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"

// szValueFmt is a printf format, so a literal percent sign must be doubled.
extern "C" int WINIDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
{
    ORVA_CHECK_ARG(((void *)0) != szKey, -1);
    ORVA_CHECK_ARG(NULL != szValueFmt, -1);
    char szValue[1024];
    va_list ap;
    va_start(ap, szValueFmt);
    const int cch = vsnprintf(szValue, sizeof(szValue), szValueFmt, ap);
    va_end(ap);
    if (cch < 0) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    return OLIBCFileSetKeyValue(ORVA_WIN_DOMAIN_INFO, szKey, szValue, OLIB_FILE_LINE_FORMAT) == 1 ? 0 : -1;
}
