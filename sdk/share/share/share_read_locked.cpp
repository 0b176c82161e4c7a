#include "orva/errcheck.h"
#include "orva/lock.h"
#include "share_internal.h"

int ShareIReadLocked(int (*pfnRead)(ORVASHAREDB *pShareDb, void *pArg), void *pArg)
{
    int ret = -1;
    if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        // The release runs as on every path; the caller must still learn that
        // the lock was the cause, not the release.
        const uint32_t code = OLIBCErrGet();
        const char *szFile = OLIBCErrGetFile();
        const int line = OLIBCErrGetLine();
        OLIBCFileUnlock(ORVA_LOCK_SMB);
        OLIBCErrSetEx(code, szFile, line);
        return -1;
    }
    ORVASHAREDB *pShareDb = ORVAShareDBOpen();
    if (pShareDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        ret = pfnRead(pShareDb, pArg);
        ORVAShareDBClose(pShareDb);
    }
    if (OLIBCFileUnlock(ORVA_LOCK_SMB) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
    }
    return ret;
}
