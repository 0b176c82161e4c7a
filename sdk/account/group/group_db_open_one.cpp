#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "group_internal.h"

int GroupDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) == *ppDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szBase && ((void *)0) != szSuffix, -1);
    char szPath[4096];
    if (snprintf(szPath, sizeof(szPath), "%s%s", szBase, szSuffix) >= static_cast<int>(sizeof(szPath))) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    *ppDb = OLIBCBdbOpen(szPath, O_RDWR, fDup);
    if (*ppDb != nullptr) {
        return 0;
    }
    // A live file is never created here: only a build fills new files.
    if (strcmp(szBase, ORVA_GROUPDB_BASE) == 0) {
        return 1;
    }
    *ppDb = OLIBCBdbOpen(szPath, O_RDWR | O_CREAT, fDup);
    if (*ppDb == nullptr) {
        ORVA_LOG("OLIBCBdbOpen [%s] failed. orvaerr=0x%04X", szPath, OLIBCErrGet());
        return -1;
    }
    if (OLIBCBdbDeprecatedSet(*ppDb, 0) != 0) {
        ORVA_LOG("OLIBCBdbDeprecatedSet [%s] failed. orvaerr=0x%04X", szPath, OLIBCErrGet());
        OLIBCBdbClose(*ppDb);
        *ppDb = nullptr;
        return -1;
    }
    return 1;
}
