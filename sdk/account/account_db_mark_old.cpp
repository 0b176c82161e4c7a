#include <syslog.h>

#include "orva/error.h"
#include "account_internal.h"

void AccountIDBMarkOld(OLIBBDB *pOld, const char *szBase, const char *szSuffix, const char *szSrc, int line)
{
    // Synced at once, so that a holder's fresh read finds the mark.
    if (OLIBCBdbDeprecatedSet(pOld, 1) != 0 || pOld->db->sync(pOld->db, 0) != 0) {
        syslog(LOG_ERR, "%s:%d mark %s%s deprecated failed. orvaerr=0x%04X", szSrc, line, szBase, szSuffix,
               OLIBCErrGet());
    }
}
