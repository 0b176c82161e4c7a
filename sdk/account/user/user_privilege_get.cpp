#include "orva/errcheck.h"
#include "orva/user_files.h"

extern "C" OLIBSZLIST *OLIBUserPrivilegeGet(const char *szName)
{
    ORVA_CHECK_ARG(((void *)0) != szName, nullptr);
    OLIBSZLIST *pslIds = nullptr;
    UserIPrivilegeGetMany(&szName, 1, &pslIds);
    return pslIds;
}
