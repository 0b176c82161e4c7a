/*
 * Switches the effective uid to root and back; a caller that is already root gets false, as does a
 * failed switch, so only true calls for the way back.
 */
#include <unistd.h>

#include "orva/errcheck.h"
#include "user_internal.h"

bool UserISeteuidRoot(uid_t *pUidOld)
{
    *pUidOld = geteuid();
    if (*pUidOld == 0) {
        return false;
    }
    if (seteuid(0) != 0) {
        ORVA_LOG("Fail to seteuid(0).");
        return false;
    }
    return true;
}

void UserISeteuidBack(uid_t uidOld)
{
    if (seteuid(uidOld) != 0) {
        ORVA_LOG("Fail to seteuid(%u).", static_cast<unsigned>(uidOld));
    }
}
