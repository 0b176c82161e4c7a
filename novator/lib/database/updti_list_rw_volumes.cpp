/*
 * Gathers the read-write file systems below /volume into a new list, which the caller owns only on
 * success.
 */
#include <syslog.h>

#include "database_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/list.h"

int UPDTIListRwVolumes(OLIBSZLIST **ppslVolumes)
{
    *ppslVolumes = OLIBCSzListAlloc(1024);
    const ORVAFSENUMFILTER filter = {"/volume", ORVA_FS_ACCESS_RW};
    if (*ppslVolumes == nullptr || ORVAFSPathEnum(&filter, ppslVolumes) < 0) {
        ORVA_LOG("Failed to enumerate file system path, errno=%d \n", OLIBCErrGet());
        // The caller's pointer is cleared after the free, so it is not left dangling.
        OLIBCSzListFree(*ppslVolumes);
        *ppslVolumes = nullptr;
        return -1;
    }
    return 0;
}
