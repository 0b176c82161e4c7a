/*
 * Looks for "$1$" anywhere in the text, with at least ten characters following it.
 */
#include "orva/errcheck.h"
#include "user_internal.h"

extern "C" int ORVAUserIsPasswdMD5Encrypt(const char *szText)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szText, 0);
    const char *p = strstr(szText, "$1$");
    return p != nullptr && strlen(p) > 12 ? 1 : 0;
}
