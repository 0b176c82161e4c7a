/*
 * Removes one space's line from the status file, or the whole file when szUuid is null, under the
 * exclusive lock. On request the file is archived afterwards.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerDelete(const char *szUuid, int fArchive)
{
    const char *szFile = ORVA_VSPACE_LAYER_STATUS_FILE;
    struct stat st;
    // With no file there is nothing to remove, so neither the lock nor the archive is needed.
    if (lstat(szFile, &st) != 0) {
        return 0;
    }
    FILE *fpLock = nullptr;
    if (ORVAVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &fpLock) != 0) {
        return -1;
    }
    int ret = 0;
    if (szUuid != nullptr && orva::vspace::StatusFileCheck(0) != 0 && errno != ENOENT) {
        ORVA_LOG("failed to open %s, errno=%m", szFile);
        ret = -1;
    } else if (szUuid != nullptr) {
        int n = OLIBCFileRemoveKey(szFile, szUuid);
        if (n < 0) {
            ORVA_LOG("failed to remove key (%s) of %s. ret = %d [0x%04X %s:%d]", szUuid, szFile, n, OLIBCErrGet(),
                     OLIBCErrGetFile(), OLIBCErrGetLine());
            ret = -1;
        }
    } else if (unlink(szFile) != 0 && errno != ENOENT) {
        // Layers still recorded for every space: the caller must know.
        ORVA_LOG("failed to remove %s, errno=%m", szFile);
        ret = -1;
    }
    ORVAVirtualSpaceLayerUnlock(&fpLock);
    if (ret != 0) {
        return -1;
    }
    // The removal is already done here, so this -1 speaks of the archive alone. After the whole
    // file was removed, the archive call finds none and returns 0.
    if (fArchive && ORVAVirtualSpaceLayerArchive() != 0) {
        return -1;
    }
    return 0;
}
