/*
 * Passes a user's name and password on to network backup when the netbkp setting is on. A failure
 * is only logged, so the user set carries on.
 */
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "userset_internal.h"

void UserSetNetBackupAuth(const char *szOldName, const char *szNewName, const char *szPassword)
{
    if (OLIBCINFOIsYes("netbkp") != 1) {
        return;
    }
    if (NetBackupAuthUserSet(szOldName, szNewName, szPassword) != 0) {
        ORVA_LOG("NetBackupAuthUserSet [%s] failed. orvaerr=0x%04X", szOldName != nullptr ? szOldName : "(null)",
                 OLIBCErrGet());
    }
}
