/*
 * Runs the rewrite of user homes in /etc/passwd and reports any nonzero result as -1.
 */
#include <syslog.h>

#include "accounts_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdatePasswdUserHomePathSet(void)
{
    int ret = 0;
    if (UPDTpasswdRewrite() != 0) {
        ORVA_LOG("Rewrite /etc/passwd user home failed.");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdatePasswdUserHomePathSet", ret);
    return ret;
}
