/*
 * Gets a listing through LvmIListingOutput and, on failure, logs the command under the caller's
 * source and line, so the entry points at the caller.
 */
#include <syslog.h>

#include "lvm_internal.h"

int LvmIListingOrLog(const char *const rgszArgv[], char **pszOut, const char *szSrc, int line)
{
    if (LvmIListingOutput(rgszArgv, pszOut) == 0) {
        return 0;
    }
    char szCmd[512];
    LvmICommandText(rgszArgv, szCmd, sizeof(szCmd));
    syslog(LOG_ERR, "%s:%d Failed to do '%s'", szSrc, line, szCmd);
    return -1;
}
