/*
 * Makes sure the patch carries the same unique string as the system. Case is ignored and only the
 * first 32 characters count, which is as many as UPDTIVersionFill stores.
 */
#include <strings.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UPDTCheckUnique(const char *szSysUnique, const PATCHVERSION *pPatch)
{
    if (szSysUnique == nullptr || pPatch == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    if (strncasecmp(szSysUnique, pPatch->szUnique, 32) != 0) {
        ORVA_LOG("Org Unique = [%s], New Unique=[%s]", szSysUnique, pPatch->szUnique);
        return -1;
    }
    return 0;
}
