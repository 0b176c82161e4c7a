/*
 * Reads one user's list; the status is dropped, so null stands for a failure or an exempt name.
 */
#include "orva/errcheck.h"
#include "orva/user_files.h"
#include "user_files_internal.h"

extern "C" OLIBSZLIST *OLIBUserPrivilegeGet(const char *szName)
{
    ORVA_CHECK_ARG(((void *)0) != szName, nullptr);
    OLIBSZLIST *pslIds = nullptr;
    UserIPrivilegeRead(&szName, 1, &pslIds, false);
    return pslIds;
}
