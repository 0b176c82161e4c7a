/*
 * Compares without regard to case, so "Admin" is exempt as well.
 */
#include <strings.h>

#include "user_files_internal.h"

int UserIPrivilegeIsExempt(const char *szName)
{
    return strcasecmp(szName, "admin") == 0 || strcasecmp(szName, "guest") == 0 ? 1 : 0;
}
