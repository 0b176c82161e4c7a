#include "orva/errcheck.h"
#include "orva/user_files.h"
#include "user_internal.h"

extern "C" int ORVAUserDBNamesOnce(ORVAUSERDB *pDb)
{
    ORVA_CHECK_ARG(((void *)0) != pDb && ((void *)0) != pDb->pPWDUID, -1);
    // Every uid record is a line of /etc/passwd; the other files hold one
    // record per name, so a dump would write the later line twice and lose
    // the earlier one.
    return UserIIdNamesOnce(pDb->pPWDUID, "user", USER_PASSWD_PATH, ORVA_SRC, __LINE__);
}
