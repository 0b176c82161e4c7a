/*
 * Stats one file of a cache set and answers 1 when it is missing or too short, 0 when usable,
 * leaving the result in *pSt for the caller's later inode comparison.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "account_internal.h"

int AccountIDBFileStat(const char *szBase, const char *szSuffix, long long cbMin, struct stat *pSt,
                       const char *szSrc, int line)
{
    char szPath[4096];
    snprintf(szPath, sizeof(szPath), "%s%s", szBase, szSuffix);
    if (stat(szPath, pSt) != 0) {
        syslog(LOG_ERR, "%s:%d stat(%s) failed, so rebuild db. (errno=%s)", szSrc, line, szPath, strerror(errno));
        return 1;
    }
    // A file of exactly cbMin bytes passes.
    if (static_cast<long long>(pSt->st_size) < cbMin) {
        syslog(LOG_ERR, "%s:%d st_size(%s)=%lld, so rebuild db.", szSrc, line, szPath,
               static_cast<long long>(pSt->st_size));
        return 1;
    }
    return 0;
}
