/*
 * Turns the yes/no texts for guest access and writing into one share type: no/no gives NA, yes/yes
 * RW, yes/no RO. Matching is exact, so "Yes" or the pair no/yes ends in the error and -1.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "share_internal.h"

int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable)
{
    ORVA_CHECK_ARG_QUIET(szGuestOk != nullptr && szWriteable != nullptr, -1);
    const bool fGuest = strcmp(szGuestOk, "yes") == 0;
    const bool fWrite = strcmp(szWriteable, "yes") == 0;
    if (!fGuest && strcmp(szGuestOk, "no") == 0 && !fWrite && strcmp(szWriteable, "no") == 0) {
        return ORVA_SHARE_FTYPE_NA;
    }
    if (fGuest && fWrite) {
        return ORVA_SHARE_FTYPE_RW;
    }
    if (fGuest && strcmp(szWriteable, "no") == 0) {
        return ORVA_SHARE_FTYPE_RO;
    }
    ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_FTYPE);
    return -1;
}
