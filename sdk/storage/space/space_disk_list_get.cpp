/*
 * Wraps ORVASpaceDiskEnum with the allocation of its list, and frees the list again on failure.
 * Errors are logged under the szSrc and line passed in.
 */
#include <syslog.h>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace orva::space {

OLIBSZLIST *DiskListGet(const ORVASPACEINFO *pSpace, const char *szSrc, int line)
{
    OLIBSZLIST *pslDisks = OLIBCSzListAlloc(128);
    if (pslDisks == nullptr) {
        syslog(LOG_ERR, "%s:%d Failed to alloc space disks, errno=0x%X", szSrc, line, OLIBCErrGet());
        return nullptr;
    }
    // Zero disks count as a failure too, so a returned list has at least one entry.
    if (ORVASpaceDiskEnum(pSpace, &pslDisks) <= 0) {
        syslog(LOG_ERR, "%s:%d Failed to enum disks of space '%s'", szSrc, line, pSpace->szPath);
        OLIBCSzListFree(pslDisks);
        return nullptr;
    }
    return pslDisks;
}

}  // namespace orva::space
