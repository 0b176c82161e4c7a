/*
 * Brackets a callback with the exclusive settings lock and passes its result through.
 */
#include <syslog.h>

#include "afp_internal.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/lock.h"

namespace orva::afp {

int InfoLocked(int (*pfnChange)(void *), void *pArg)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("Failed to lock orvainfo, errno=0x%X", OLIBCErrGet());
        return -1;
    }
    int ret = pfnChange(pArg);
    // A failed unlock turns even a successful result into -1, although the callback's changes stay
    // written.
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ORVA_LOG("Failed to unlock orvainfo, errno=0x%X", OLIBCErrGet());
        ret = -1;
    }
    return ret;
}

}  // namespace orva::afp
