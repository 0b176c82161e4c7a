/*
 * Writes the yes/no pair for a share type, the inverse of ShareFTypeGetFromConf. The bits are
 * tested in the order NA, RW, RO, so the most restrictive NA wins when several are set.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "share_internal.h"

int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cb)
{
    // cb is the size of each buffer; 4 bytes just hold "yes" and its NUL.
    ORVA_CHECK_ARG_QUIET(fType > 0 && szGuestOk != nullptr && szWriteable != nullptr && cb >= 4, -1);
    const char *szGuest;
    const char *szWrite;
    if ((fType & ORVA_SHARE_FTYPE_NA) != 0) {
        szGuest = "no";
        szWrite = "no";
    } else if ((fType & ORVA_SHARE_FTYPE_RW) != 0) {
        szGuest = "yes";
        szWrite = "yes";
    } else if ((fType & ORVA_SHARE_FTYPE_RO) != 0) {
        szGuest = "yes";
        szWrite = "no";
    } else {
        ORVA_ERR_SET(ORVA_ERR_SHARE_NO_FTYPE);
        return -1;
    }
    snprintf(szGuestOk, static_cast<size_t>(cb), "%s", szGuest);
    snprintf(szWriteable, static_cast<size_t>(cb), "%s", szWrite);
    return 0;
}
