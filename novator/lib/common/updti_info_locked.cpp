/*
 * Runs the caller's change between lock and unlock. Without the lock the change is not run, and a
 * failed unlock turns even its success into -1.
 */
#include "common_internal.h"
#include "orva/errcheck.h"
#include "orva/lock.h"

int UPDTIInfoLocked(int (*pfnChange)(void *), void *pArg)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("failed to lock /etc/orvainfo.conf, errno=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    int ret = pfnChange(pArg);
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ORVA_LOG("failed to unlock /etc/orvainfo.conf, errno=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    }
    return ret;
}
