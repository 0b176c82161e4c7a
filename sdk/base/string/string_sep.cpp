/*
 * Splits a text at each character found in szDelim and pushes the pieces onto a list, empty ones
 * included: "a,,b" split at "," gives "a", "" and "b".
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/string.h"
#include "string_internal.h"

extern "C" int OLIBCStrSep(const char *szText, const char *szDelim, OLIBSZLIST **ppslList)
{
    ORVA_CHECK_ARG(((void *)0) != szText, -1);
    ORVA_CHECK_ARG(((void *)0) != szDelim, -1);
    ORVA_CHECK_ARG(((void *)0) != ppslList, -1);
    ORVA_CHECK_ARG(((void *)0) != *ppslList, -1);
    return StringSplitPush(szText, szDelim, ppslList, strsep);
}
