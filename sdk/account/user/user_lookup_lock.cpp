/*
 * Wraps work on the user cache in a shared hold of lock_pw: lock, open, run the callback, close,
 * unlock.
 */
#include "orva/errcheck.h"
#include "orva/lock.h"
#include "user_lookup_internal.h"

int UserILockRead(void)
{
    if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    return 0;
}

int UserIUnlockRead(void)
{
    if (OLIBCFileUnlock(ORVA_LOCK_PW) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        return -1;
    }
    return 0;
}

int UserIWithDB(const char *szSrc, int line, const std::function<int(ORVAUSERDB *pDb)> &fn, ORVAUSER **ppMade)
{
    if (UserILockRead() != 0) {
        return -1;
    }
    int ret = -1;
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        OLIBCErrSetEx(ORVA_ERR_OPEN, szSrc, line);
    } else {
        ret = fn(pDb);
        ORVAUserDBClose(pDb);
    }
    if (UserIUnlockRead() != 0) {
        // The result turns into -1 here, so a caller would not expect a user to free. After a
        // failed fn, *ppMade is left as it is.
        if (ret == 0 && ppMade != nullptr) {
            ORVAUserFree(*ppMade);
            *ppMade = nullptr;
        }
        ret = -1;
    }
    return ret;
}
