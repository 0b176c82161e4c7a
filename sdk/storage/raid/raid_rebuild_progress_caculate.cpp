/*
 * Adds up the rebuild progress of several arrays, opening each path and asking for its state. The
 * sums are stored only after the last path, so a failure leaves both outputs as they were.
 */
#include <fcntl.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

extern "C" int ORVARaidRebuildProgressCaculate(const OLIBSZLIST *pslPaths, uint64_t *pullDone, uint64_t *pullTotal)
{
    ORVA_CHECK_ARG_QUIET(pslPaths != nullptr && pullDone != nullptr && pullTotal != nullptr, -1);
    uint64_t ullDone = 0, ullTotal = 0;
    for (int i = 0; i < pslPaths->nItem; i++) {
        const char *szPath = OLIBCSzListGet(pslPaths, i);
        if (szPath == nullptr) {
            continue;
        }
        int fd = open(szPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            RAID_DLOG("Failed to open %s, errno=%m", szPath);
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        ORVARAIDREBUILD rebuild;
        int ret = ORVARaidRebuildStatusGet(fd, &rebuild);
        close(fd);
        if (ret != 0) {
            RAID_DLOG("Failed to get rebuilding status for %s, errno=0X%X", szPath, OLIBCErrGet());
            return -1;
        }
        // State 2 adds to the total alone: 40 of 100 in state 1 and another 100 in state 2 give 40
        // of 200.
        if (rebuild.state == 1) {
            ullDone += rebuild.ullDone;
            ullTotal += rebuild.ullTotal;
        } else if (rebuild.state == 2) {
            ullTotal += rebuild.ullTotal;
        }
    }
    *pullDone = ullDone;
    *pullTotal = ullTotal;
    return 0;
}
