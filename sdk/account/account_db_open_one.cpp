/*
 * Opens one cache file in two attempts, first without O_CREAT so that an existing file can be told
 * from a new one.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "orva/error.h"
#include "account_internal.h"

int AccountIDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup, mode_t mode,
                      const char *szLiveBase, const char *szSrc, int line)
{
    char szPath[4096];
    // snprintf returns the full length wanted, so a result of 4096 or more means the path was cut.
    if (snprintf(szPath, sizeof(szPath), "%s%s", szBase, szSuffix) >= static_cast<int>(sizeof(szPath))) {
        OLIBCErrSetEx(ORVA_ERR_BUFFER_SIZE, szSrc, line);
        return -1;
    }
    *ppDb = OLIBCBdbOpenMode(szPath, O_RDWR, fDup, mode);
    if (*ppDb != nullptr) {
        return 0;
    }
    // A live file is never created here: only a build fills new files.
    if (strcmp(szBase, szLiveBase) == 0) {
        // *ppDb is null here, unlike the other return of 1, so callers must test the handle as
        // well.
        return 1;
    }
    *ppDb = OLIBCBdbOpenMode(szPath, O_RDWR | O_CREAT, fDup, mode);
    if (*ppDb == nullptr) {
        syslog(LOG_ERR, "%s:%d OLIBCBdbOpen [%s] failed. orvaerr=0x%04X", szSrc, line, szPath, OLIBCErrGet());
        return -1;
    }
    // A new file without its mark is not handed out: the handle is closed and nulled.
    if (OLIBCBdbDeprecatedSet(*ppDb, 0) != 0) {
        syslog(LOG_ERR, "%s:%d OLIBCBdbDeprecatedSet [%s] failed. orvaerr=0x%04X", szSrc, line, szPath,
               OLIBCErrGet());
        OLIBCBdbClose(*ppDb);
        *ppDb = nullptr;
        return -1;
    }
    return 1;
}
