/*
 * Closes the status file and releases its lock, archiving a file that was open for writing.
 */
#include <fcntl.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" void ORVAVirtualSpaceLayerClose(FILE *fp, FILE **ppfpLock)
{
    if (fp != nullptr) {
        // Read before fclose, after which the descriptor is gone.
        int flags = fcntl(fileno(fp), F_GETFL);
        fclose(fp);
        int acc = flags >= 0 ? (flags & O_ACCMODE) : O_RDONLY;
        if (acc == O_WRONLY || acc == O_RDWR) {
            ORVAVirtualSpaceLayerArchive();
        }
    }
    // Released last, so the archive copy is made under the lock.
    ORVAVirtualSpaceLayerUnlock(ppfpLock);
}
